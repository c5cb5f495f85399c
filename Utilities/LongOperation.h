#pragma once

#include <QString>

#include <cstdint>

// An operation that may take a while on a large model (opening, estimation, set-up, fairing,
// colour interpolation, resampling, saving). While one runs, its progress shows in the status bar
// and the window goes on painting; Esc asks it to stop, and every other input waits until it is
// done. An operation that allows it checks report()'s answer at points where it can still put the
// model back as it was, and does so when asked to stop. Operations nest: an inner one shares the
// outer one's progress range and its Esc. Only the thread that runs the event loop reports.
class LongOperation
{
public:
    explicit LongOperation(const QString& message);
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    // done of total; false once Esc was pressed. Keeps the window painting, a few times a second.
    bool report(std::uint64_t done, std::uint64_t total);
    bool isCanceled() const;

    // True while some operation runs; tools and menus stay still meanwhile.
    static bool isRunning();

private:
    QString message;
    std::int64_t lastEventsAt = 0;
};
