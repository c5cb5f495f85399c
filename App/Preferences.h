#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstddef>

// What Edit > Preferences sets, kept in the editor's settings file: the edit history's budget, the
// view's background, the shading a session starts with, where the light is, and the preview's
// smallest point. A stored value that makes no sense keeps the default, with a warning.
struct Preferences
{
    enum class Shading { smooth, flat };
    enum class Light { headlight, fixed };

    static constexpr int minimumPointSize = 1;
    static constexpr int maximumPointSize = 7;

    // 0: the machine's default (EditHistory::getDefaultMemoryBudget).
    std::size_t historyBudgetMB = 0;
    QRgb backgroundTop;
    QRgb backgroundBottom;
    Shading shading = Shading::smooth;
    Light light = Light::headlight;
    // The side in pixels of the smallest square the preview draws a surfel as.
    int previewPointSize = minimumPointSize;

    Preferences();

    // Reads the settings; a warning for each one that keeps its default.
    static Preferences load(QStringList* warnings = nullptr);
    void store() const;

    // The edit history's budget in bytes.
    std::size_t historyBudgetBytes() const;

    bool operator==(const Preferences& other) const;
};
