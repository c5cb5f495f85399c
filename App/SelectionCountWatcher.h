#pragma once

#include "SelectionCounts.h"

#include <QObject>
#include <QTimer>

#include <map>

class Object;

// Keeps each object's selection counts for the status bar and the Objects panel. A brush stroke
// modifies the object at every mouse event: the counts are taken once the edits pause and no
// mouse button is held, each a parallel pass over the object.
class SelectionCountWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SelectionCountWatcher(QObject* parent = nullptr);

    // The counts taken last; empty for an object not yet counted.
    SelectionCounts countsOf(const Object* object) const;
    // "120 in selection 1, 45 in selection 2": the selections that are not empty; empty if none.
    static QString describe(const SelectionCounts& counts);

    // Counts at once (tests and scripts read the panel without waiting).
    void recount();

signals:
    void countsChanged();

private:
    void schedule();
    void recountWhenIdle();

    QTimer timer;
    std::map<const Object*, SelectionCounts> counts;
};
