#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QProgressBar;
class QStatusBar;

// The editor's status line and progress indicator. It works without a window: it remembers the last
// message and the progress values since the last reset, which tests and scripts read. Attached to a
// QStatusBar and a QProgressBar it also shows them there. It never runs the event loop; a progress
// update repaints the bar itself only.
class StatusBar : public QObject
{
    Q_OBJECT

public:
    static StatusBar* getInstance();

    // Shows text until it is replaced (timeout -1) or for timeout milliseconds; "" clears.
    void showMessage(const QString& text, int timeout = -1);
    void resetProgress();
    // percent is clamped to [0, 100]; repaintNow repaints the attached bar at once.
    void setProgress(int percent, bool repaintNow = true);

    QString getMessage() const { return message; }
    int getProgress() const { return progress; }
    // Progress values passed to setProgress since the last resetProgress, in order.
    const std::vector<int>& getProgressHistory() const { return progressHistory; }

    void attach(QStatusBar* statusBar, QProgressBar* progressBar);

signals:
    void messageChanged(const QString& text);
    void progressChanged(int percent);

private:
    StatusBar() = default;

    QString message;
    int progress = 0;
    std::vector<int> progressHistory;
    QPointer<QStatusBar> statusBar;
    QPointer<QProgressBar> progressBar;
};
