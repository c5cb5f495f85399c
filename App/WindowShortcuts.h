#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QWidget;

// Keeps the shortcuts of a window (those of its actions and of its QShortcuts, the tool buttons'
// letters among them) to the keys the current tool leaves to the editor, so that no menu shows a
// key it does not honour: a key the tool takes is off its action while that tool is current and
// back once it is not. An action may have a stand-in, shown while the tool takes all its own keys.
class WindowShortcuts : public QObject
{
    Q_OBJECT

public:
    explicit WindowShortcuts(QWidget* window);

    void setStandIn(QAction* action, const QKeySequence& key);
    // For the current tool again; runs whenever it changes or a tool comes.
    void update();

private:
    struct Entry
    {
        QPointer<QObject> holder;
        // The holder's keys as set by others, and what it shows now.
        QList<QKeySequence> own;
        QList<QKeySequence> shown;
        QKeySequence standIn;
    };

    template <class Holder>
    void updateAll();
    Entry& entryFor(QObject* holder, const QList<QKeySequence>& keys);
    QList<QKeySequence> keysLeftBy(const Entry& entry) const;
    static bool isTaken(const QKeySequence& key);

    QPointer<QWidget> window;
    std::vector<Entry> entries;
};
