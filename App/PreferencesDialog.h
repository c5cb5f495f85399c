#pragma once

#include "Preferences.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QSpinBox;

// Edit > Preferences: each change takes effect at once and is stored; Restore Defaults puts every
// choice back, Close leaves the dialog.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    PreferencesDialog(const Preferences& preferences, QWidget* parent = nullptr);

    const Preferences& getPreferences() const { return preferences; }
    // As if the user had made those choices.
    void setPreferences(const Preferences& chosen);

signals:
    void preferencesChanged(const Preferences& preferences);

private:
    void createControls();
    void showPreferences();
    void chooseColor(QRgb Preferences::*which, const QString& title);
    void takeControls();

    Preferences preferences;
    QSpinBox* budget = nullptr;
    QPushButton* backgroundTop = nullptr;
    QPushButton* backgroundBottom = nullptr;
    QComboBox* shading = nullptr;
    QComboBox* light = nullptr;
    QSpinBox* pointSize = nullptr;
    bool showing = false;
};
