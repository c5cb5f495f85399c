#pragma once

#include "Scene.h"
#include "SurfelCollection.h"
#include "ToolChange.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Object;
class ToolInterface;

// The editor's edit history. A step is what one user action changed in the scene: the host opens a
// step for a drag, a key, a menu command or a script command, and records, without any help from
// the tools, what the scene's setters, additions and removals change meanwhile. A chunk of surfels
// is saved the first time a step changes it, so a step costs memory in proportion to what it
// changed. Undo and redo exchange the saved chunks with the present ones: surfels come back at the
// addresses they had. Objects taken out by a step are kept by it. Zombies and the display flags are
// the editor's view and are neither recorded nor restored. A step also keeps what it changed in the
// current tool's own state (ToolInterface::takeToolChange), for the tool to follow an undo or redo.
class EditHistory : public QObject, private SurfelCollection::ChangeRecorder, public Scene::ObjectKeeper
{
    Q_OBJECT

public:
    static EditHistory* getInstance();

    // Steps nest; the outermost one is the step. name is what the Edit menu shows ("Brush Stroke"
    // for "Undo Brush Stroke"). A step that changed nothing is dropped.
    void beginStep(const QString& name = QString());
    void endStep();
    // Gives the open step its name, unless it has one already; tools call it to say what they do.
    void nameStep(const QString& name);
    bool isInStep() const { return depth > 0; }
    // Takes back what the open step changed so far, as if it had not happened, and keeps recording
    // the rest of it afresh: Esc during a drag. Nothing enters the history. False when there is no
    // explicit step open, or the step outgrew the budget and cannot be taken back (it then goes on
    // as it was).
    bool cancelStep();

    bool canUndo() const;
    bool canRedo() const;
    QString getUndoName() const;
    QString getRedoName() const;
    std::size_t getNofUndoSteps() const { return done.size(); }
    std::size_t getNofRedoSteps() const { return undone.size(); }
    // False when there is nothing to undo or redo, or a step is open.
    bool undo();
    bool redo();
    void clear();

    // The most memory the kept steps may take, those to undo and those to redo. Past it the steps
    // farthest from the present go: the last ones to redo, then the oldest. A step larger than the
    // budget is not kept (the history before it goes too, since it no longer leads to the present).
    void setMemoryBudget(std::size_t bytes);
    // What the budget is unless a setting says otherwise: a quarter of the machine's memory, and
    // at least a gigabyte.
    static std::size_t getDefaultMemoryBudget();
    // The budget a setting gives in megabytes: a whole number from 1 up, as many as bytes can
    // count. Empty for anything else ("abc", "-5", "1e3", "0", too many).
    static std::optional<std::size_t> memoryBudgetFromMegabytes(const QString& megabytes);
    std::size_t getMemoryBudget() const { return memoryBudget; }
    // The bytes of the steps kept, to undo and to redo.
    std::size_t getMemoryUsed() const;

    // The state the scene is in, as the history knows it: equal values, equal models. The pending
    // one is the state once the open step closes (a file saved or opened within a step is in it).
    std::uint64_t getStateId() const;
    std::uint64_t getPendingStateId() const;
    // Whether object changed since the state it was saved in (Object::getSavedState).
    bool isChangedSince(const Object* object, std::uint64_t savedState) const;

    // What the current tool changed in its own state, taken when a step begins (what came before it
    // is no part of the step) and when it ends (kept with the step). The tool manager provides it.
    struct TakenToolChange
    {
        ToolInterface* tool = nullptr;
        std::unique_ptr<ToolChange> change;
    };
    void setToolChangeSource(std::function<TakenToolChange()> source);
    // Forgets every tool change kept, before the tools go.
    void dropToolChanges();
    // True while an undo or redo changes the model (between aboutToRestore and restored).
    bool isRestoring() const { return restoring; }

    // The scene reports the objects it adds and removes. objectRemoved returns the object back
    // when no step keeps it, and the caller deletes it; the history is cleared then, since its
    // steps may refer to the object.
    void objectAdded(Object* object, int index) override;
    std::unique_ptr<Object> objectRemoved(std::unique_ptr<Object> object, int index) override;

signals:
    // What Undo and Redo would do changed.
    void changed();
    // An undo or redo is about to change the model, and has changed it. tool is the one whose
    // change the step keeps (null when none), change that change: the tool follows it if it is
    // current; other tools that keep pointers to surfels let go before and set themselves up again
    // after.
    void aboutToRestore(ToolInterface* tool);
    void restored(ToolInterface* tool, ToolChange* change, bool undoing);
    // A step was too large to keep, or older steps went to stay within the budget (once for all
    // that went at once); the text says which, for the status bar.
    void stepDropped(const QString& message);

private:
    struct ChunkChange
    {
        SurfelCollection* collection;
        std::size_t index;
        SurfelCollection::ChunkState state;
    };
    struct ObjectChange
    {
        Object* object;
        int index;
        bool added;
        // The object while it is out of the scene, and the memory it holds meanwhile.
        std::unique_ptr<Object> kept;
        std::size_t keptBytes = 0;
    };
    struct Step
    {
        QString name;
        std::uint64_t id = 0;
        std::vector<ChunkChange> chunks;
        std::vector<ObjectChange> objects;
        std::vector<const SurfelCollection*> collections;
        Object* activeBefore = nullptr;
        Object* activeAfter = nullptr;
        TakenToolChange toolChange;
        // Its share of bytes.
        std::size_t toolChangeBytes = 0;
        // All the memory the step holds: the budget counts this and nothing else.
        std::size_t bytes = 0;
        bool overflowed = false;
        bool implicit = false;
    };

    EditHistory();

    void chunkWillChange(SurfelCollection& collection, std::size_t chunk) override;
    void openStep(const QString& name, bool implicit);
    void closeStep();
    void openImplicitStep();
    void closeImplicitStep();
    void restore(Step& step, bool undoing);
    void updateModifiedFlags();
    void trimToBudget();
    QString droppedMessage(std::size_t nOfRedoDropped, std::size_t nOfOldestDropped) const;
    static QString megabytes(std::size_t bytes);
    static std::size_t bytesOf(const Object& object);
    bool touches(const Step& step, const Object* object) const;
    static bool hasChanges(const Step& step);

    std::deque<std::unique_ptr<Step>> done;
    std::vector<std::unique_ptr<Step>> undone;
    std::unique_ptr<Step> open;
    int depth = 0;
    std::uint64_t nextId = 1;
    // The state before the oldest step kept.
    std::uint64_t baseId = 0;
    std::size_t memoryBudget;
    bool restoring = false;
    std::mutex recording;
    std::function<TakenToolChange()> toolChangeSource;
};
