/*
 * Keeps the message and progress as its own state and mirrors them to the attached widgets, if
 * there are any. The widget pointers turn null when their widget is deleted, so they are tested
 * before use. The signals go out with or without widgets. The history grows with each setProgress
 * until resetProgress empties it.
 */
#include "StatusBar.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

StatusBar* StatusBar::getInstance()
{
    static StatusBar* instance = new StatusBar();
    return instance;
}

void StatusBar::showMessage(const QString& text, int timeout)
{
    message = text;
    if (statusBar) {
        if (text.isEmpty())
            statusBar->clearMessage();
        else
            statusBar->showMessage(text, timeout < 0 ? 0 : timeout);
    }
    emit messageChanged(text);
}

void StatusBar::resetProgress()
{
    progress = 0;
    progressHistory.clear();
    if (progressBar) {
        progressBar->reset();
        progressBar->hide();
    }
    emit progressChanged(0);
}

void StatusBar::setProgress(int percent, bool repaintNow)
{
    progress = std::clamp(percent, 0, 100);
    // Records the clamped value: 130 is kept as 100.
    progressHistory.push_back(progress);
    if (progressBar) {
        // The bar shows only while a task runs: an empty one would look like a field to type in.
        progressBar->setValue(progress);
        progressBar->show();
        if (repaintNow && progressBar->isVisible())
            progressBar->repaint();
        // A finished task should not leave a full bar behind.
        if (progress == 100)
            QTimer::singleShot(500, progressBar.data(), [bar = progressBar] {
                // A new task may have moved the bar within the half second, to 30 say; it is then
                // left showing.
                if (bar && bar->value() == 100) {
                    bar->reset();
                    bar->hide();
                }
            });
    }
    emit progressChanged(progress);
}

void StatusBar::attach(QStatusBar* bar, QProgressBar* progressIndicator)
{
    statusBar = bar;
    progressBar = progressIndicator;
    if (progressBar) {
        progressBar->setRange(0, 100);
        progressBar->setValue(progress);
        // A bar attached in mid-task shows at once; an empty history means no progress since the
        // last reset.
        progressBar->setVisible(!progressHistory.empty() && progress < 100);
    }
    if (statusBar && !message.isEmpty())
        statusBar->showMessage(message);
}
