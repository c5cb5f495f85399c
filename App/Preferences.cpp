/*
 * Loads, checks and stores the editor's preferences through QSettings. load() starts from a
 * default Preferences and replaces a field only when its stored text passes the check, so a bad
 * value costs one warning and leaves the rest intact. store() writes the words and the colour form
 * that load() accepts, under the same keys. The budget is held in megabytes, with 0 for the
 * machine's default, and historyBudgetBytes() resolves it.
 */
#include "Preferences.h"

#include "EditHistory.h"
#include "FrameBuffer.h"
#include "PrintableText.h"

#include <QColor>
#include <QCoreApplication>
#include <QSettings>

namespace {

// load() and store() share these keys. Renaming one makes values stored earlier go unread, without
// a warning, since an absent key just means the default.
const char* const budgetKey = "editHistory/memoryBudgetMB";
const char* const backgroundTopKey = "view/backgroundTop";
const char* const backgroundBottomKey = "view/backgroundBottom";
const char* const shadingKey = "view/shading";
const char* const lightKey = "view/light";
const char* const pointSizeKey = "view/previewPointSize";

// Free functions have no class tr(), so the translation context is named here.
QString tr(const char* text)
{
    return QCoreApplication::translate("Preferences", text);
}

void warn(QStringList* warnings, const char* key, const QString& value, const QString& kept)
{
    const QString warning = tr("The setting %1 = \"%2\" is not understood: %3")
                                .arg(QString::fromLatin1(key), PrintableText::of(value), kept);
    // The text is passed through "%s" because a stored value may hold percent signs, which
    // qWarning() would otherwise read as format codes.
    qWarning("%s", qPrintable(warning));
    if (warnings)
        warnings->append(warning);
}

QRgb colorSetting(const QSettings& settings, const char* key, QRgb fallback, QStringList* warnings)
{
    // An absent key is the normal case and gives no warning; only a value that is present and
    // unusable does.
    if (!settings.contains(key))
        return fallback;
    const QString text = settings.value(key).toString();
    const QColor color = QColor::fromString(text);
    // QColor also understands names such as "red" and longer forms such as "#80ff0000". The test
    // for '#' and seven characters refuses those and leaves #rrggbb.
    if (color.isValid() && text.startsWith('#') && text.size() == 7)
        return color.rgb();
    warn(warnings, key, text, tr("the view keeps %1 (a colour is written #rrggbb)").arg(QColor(fallback).name()));
    return fallback;
}

// One of two words; anything else keeps the first.
template <class Choice>
Choice choiceSetting(const QSettings& settings, const char* key, const char* first, const char* second,
                     Choice secondChoice, QStringList* warnings)
{
    // Choice{} is the enumerator with value 0, so the first word must belong to the first
    // enumerator, as "smooth" does to Shading::smooth.
    if (!settings.contains(key))
        return Choice{};
    const QString text = settings.value(key).toString();
    if (text == QLatin1String(first))
        return Choice{};
    if (text == QLatin1String(second))
        return secondChoice;
    warn(warnings, key, text, tr("the editor keeps %1 (the choices are %1 and %2)").arg(first, second));
    return Choice{};
}

} // namespace

Preferences::Preferences()
    : backgroundTop(FrameBuffer::defaultBackgroundTop), backgroundBottom(FrameBuffer::defaultBackgroundBottom)
{
}

Preferences Preferences::load(QStringList* warnings)
{
    // A QSettings made without arguments finds its store by the organisation and application names
    // set on QCoreApplication, so those must be set before this runs.
    const QSettings settings;
    Preferences preferences;
    if (settings.contains(budgetKey)) {
        const QString text = settings.value(budgetKey).toString();
        // The parser returns bytes while the field holds megabytes, hence the shift by 20 bits:
        // 2147483648 bytes become 2048.
        if (const std::optional<std::size_t> bytes = EditHistory::memoryBudgetFromMegabytes(text))
            preferences.historyBudgetMB = *bytes >> 20;
        else
            warn(warnings, budgetKey, text,
                 tr("the edit history keeps %1 MB (a whole number of megabytes from 1 up)")
                     .arg(EditHistory::getDefaultMemoryBudget() >> 20));
    }
    // The field still holds the constructor's default here, which is what serves as the fallback.
    preferences.backgroundTop = colorSetting(settings, backgroundTopKey, preferences.backgroundTop, warnings);
    preferences.backgroundBottom = colorSetting(settings, backgroundBottomKey, preferences.backgroundBottom, warnings);
    preferences.shading = choiceSetting(settings, shadingKey, "smooth", "flat", Shading::flat, warnings);
    preferences.light = choiceSetting(settings, lightKey, "headlight", "fixed", Light::fixed, warnings);
    if (settings.contains(pointSizeKey)) {
        bool isNumber = false;
        const QString text = settings.value(pointSizeKey).toString();
        const int size = text.toInt(&isNumber);
        // toInt() leaves isNumber false for text such as "abc" or "3.5". An "8" is a number but
        // above the maximum of 7, so it too warns and the size stays 1.
        if (isNumber && size >= minimumPointSize && size <= maximumPointSize)
            preferences.previewPointSize = size;
        else
            warn(warnings, pointSizeKey, text,
                 tr("the preview keeps %1 pixel points (from %1 to %2)").arg(minimumPointSize).arg(maximumPointSize));
    }
    return preferences;
}

void Preferences::store() const
{
    QSettings settings;
    // The default is stored as an absent key, so a later load() asks for the default of the
    // machine it runs on.
    if (historyBudgetMB == 0)
        settings.remove(budgetKey);
    else
        settings.setValue(budgetKey, QString::number(historyBudgetMB));
    // name() writes #rrggbb, the one form colorSetting() takes.
    settings.setValue(backgroundTopKey, QColor(backgroundTop).name());
    settings.setValue(backgroundBottomKey, QColor(backgroundBottom).name());
    settings.setValue(shadingKey, shading == Shading::smooth ? "smooth" : "flat");
    settings.setValue(lightKey, light == Light::headlight ? "headlight" : "fixed");
    settings.setValue(pointSizeKey, previewPointSize);
}

std::size_t Preferences::historyBudgetBytes() const
{
    // 512 megabytes give 512 << 20 = 536870912 bytes.
    return historyBudgetMB == 0 ? EditHistory::getDefaultMemoryBudget() : historyBudgetMB << 20;
}

bool Preferences::operator==(const Preferences& other) const
{
    // PreferencesDialog announces a change only when this comparison finds one, so a new field
    // must be added here too.
    return historyBudgetMB == other.historyBudgetMB && backgroundTop == other.backgroundTop &&
           backgroundBottom == other.backgroundBottom && shading == other.shading && light == other.light &&
           previewPointSize == other.previewPointSize;
}
