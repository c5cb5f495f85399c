#include "EditHistory.h"

#include "MemoryInfo.h"
#include "Object.h"
#include "Scene.h"

#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <new>

EditHistory* EditHistory::getInstance()
{
    static EditHistory* instance = new EditHistory();
    return instance;
}

EditHistory::EditHistory() : memoryBudget(getDefaultMemoryBudget())
{
    SurfelCollection::setRecorder(this, nextId);
    Scene::getInstance()->setObjectKeeper(this);
}

void EditHistory::beginStep(const QString& name)
{
    if (depth++ > 0) {
        nameStep(name);
        return;
    }
    closeImplicitStep();
    openStep(name, false);
    // What the tool changed before the step is no part of it.
    if (toolChangeSource)
        toolChangeSource();
}

void EditHistory::endStep()
{
    if (depth == 0)
        return;
    if (--depth == 0)
        closeStep();
}

bool EditHistory::cancelStep()
{
    if (depth == 0 || !open || open->implicit || open->overflowed)
        return false;
    std::unique_ptr<Step> step = std::move(open);
    if (toolChangeSource)
        step->toolChange = toolChangeSource();
    ++nextId;
    openStep(QString(), false);
    if (hasChanges(*step)) {
        restore(*step, true);
        open->activeBefore = Scene::getInstance()->getActiveObject();
        emit changed();
    }
    return true;
}

void EditHistory::nameStep(const QString& name)
{
    if (open && open->name.isEmpty())
        open->name = name;
}

void EditHistory::openStep(const QString& name, bool implicit)
{
    open = std::make_unique<Step>();
    open->name = name;
    open->id = nextId;
    open->implicit = implicit;
    open->activeBefore = Scene::getInstance()->getActiveObject();
    // Chunks are announced once per step: a new step id makes every chunk announce again.
    SurfelCollection::setRecorder(this, nextId);
}

// A change made outside any step (a program's, not a person's) still belongs to one: it gets a
// step of its own, which ends when control returns to the event loop or the next step begins.
void EditHistory::openImplicitStep()
{
    openStep(QString(), true);
    QMetaObject::invokeMethod(this, [this] { closeImplicitStep(); }, Qt::QueuedConnection);
}

void EditHistory::closeImplicitStep()
{
    if (open && open->implicit)
        closeStep();
}

void EditHistory::closeStep()
{
    std::unique_ptr<Step> step = std::move(open);
    if (step && toolChangeSource) {
        step->toolChange = toolChangeSource();
        if (step->toolChange.change)
            step->toolChangeBytes = step->toolChange.change->getBytes();
        step->bytes += step->toolChangeBytes;
    }
    ++nextId;
    SurfelCollection::setRecorder(this, nextId);
    if (!step || !hasChanges(*step))
        return;
    step->activeAfter = Scene::getInstance()->getActiveObject();
    if (step->overflowed || step->bytes > memoryBudget) {
        const QString name = step->name.isEmpty() ? tr("The last edit") : step->name;
        clear();
        emit stepDropped(tr("%1 was too large for the edit history (%2 MB): it cannot be undone")
                             .arg(name, megabytes(step->bytes)));
        return;
    }
    if (step->name.isEmpty())
        step->name = tr("Edit");
    undone.clear();
    done.push_back(std::move(step));
    trimToBudget();
    emit changed();
}

std::size_t EditHistory::getMemoryUsed() const
{
    std::size_t bytes = 0;
    for (const std::unique_ptr<Step>& step : done)
        bytes += step->bytes;
    for (const std::unique_ptr<Step>& step : undone)
        bytes += step->bytes;
    return bytes;
}

void EditHistory::trimToBudget()
{
    std::size_t used = getMemoryUsed();
    std::size_t nOfRedoDropped = 0;
    std::size_t nOfOldestDropped = 0;
    while (used > memoryBudget && !undone.empty()) {
        used -= undone.front()->bytes;
        undone.erase(undone.begin());
        ++nOfRedoDropped;
    }
    while (used > memoryBudget && !done.empty()) {
        used -= done.front()->bytes;
        baseId = done.front()->id;
        done.pop_front();
        ++nOfOldestDropped;
    }
    if (nOfRedoDropped + nOfOldestDropped > 0)
        emit stepDropped(droppedMessage(nOfRedoDropped, nOfOldestDropped));
}

QString EditHistory::droppedMessage(std::size_t nOfRedoDropped, std::size_t nOfOldestDropped) const
{
    QStringList dropped;
    if (nOfRedoDropped == 1)
        dropped << tr("its step to redo");
    else if (nOfRedoDropped > 1)
        dropped << tr("its %1 steps to redo").arg(nOfRedoDropped);
    if (nOfOldestDropped == 1)
        dropped << tr("its oldest step");
    else if (nOfOldestDropped > 1)
        dropped << tr("its %1 oldest steps").arg(nOfOldestDropped);
    return tr("The edit history dropped %1 to stay within %2 MB")
        .arg(dropped.join(tr(" and ")), megabytes(memoryBudget));
}

// Whole megabytes, but a tenth of one for small amounts, which would read as 0.
QString EditHistory::megabytes(std::size_t bytes)
{
    const double value = double(bytes) / double(1 << 20);
    return QString::number(value, 'f', value < 10.0 ? 1 : 0);
}

// An object out of the scene holds its surfels' storage; the rest of it is small.
std::size_t EditHistory::bytesOf(const Object& object)
{
    return sizeof(Object) + object.getSurfelCollection()->getStorageBytes();
}

// Several threads may announce chunks at once; each saves its own chunk, and only adding it to the
// step is done one at a time.
void EditHistory::chunkWillChange(SurfelCollection& collection, std::size_t chunk)
{
    if (restoring)
        return;
    SurfelCollection::ChunkState state;
    try {
        state = collection.saveChunk(chunk);
    } catch (const std::bad_alloc&) {
        const std::lock_guard<std::mutex> lock(recording);
        if (open)
            open->overflowed = true;
        return;
    }
    const std::lock_guard<std::mutex> lock(recording);
    if (!open)
        openImplicitStep();
    Step& step = *open;
    if (step.overflowed)
        return;
    try {
        ChunkChange change{&collection, chunk, std::move(state)};
        step.bytes += change.state.bytes();
        if (std::find(step.collections.begin(), step.collections.end(), &collection) == step.collections.end())
            step.collections.push_back(&collection);
        step.chunks.push_back(std::move(change));
    } catch (const std::bad_alloc&) {
        step.overflowed = true;
    }
    if (step.bytes > memoryBudget) {
        // Nothing more is saved; the step and what came before cannot be undone any more.
        step.overflowed = true;
        step.chunks.clear();
    }
}

// An object added outside a step (the sample model, say) is just there: no earlier step needs it.
void EditHistory::objectAdded(Object* object, int index)
{
    if (restoring || !open)
        return;
    open->objects.push_back(ObjectChange{object, index, true, nullptr});
}

std::unique_ptr<Object> EditHistory::objectRemoved(std::unique_ptr<Object> object, int index)
{
    if (restoring)
        return object;
    if (!open) {
        // No step keeps it: the object goes, and with it every step that may refer to it.
        clear();
        return object;
    }
    Object* removed = object.get();
    const std::size_t bytes = bytesOf(*removed);
    open->bytes += bytes;
    open->objects.push_back(ObjectChange{removed, index, false, std::move(object), bytes});
    if (open->bytes > memoryBudget)
        open->overflowed = true;
    return nullptr;
}

// Undo and redo come from a user action, which opens a step: they may run while it has changed
// nothing yet.
bool EditHistory::canUndo() const
{
    return !done.empty() && !(open && !open->implicit && hasChanges(*open));
}

bool EditHistory::canRedo() const
{
    return !undone.empty() && !(open && !open->implicit && hasChanges(*open));
}

bool EditHistory::hasChanges(const Step& step)
{
    return !step.chunks.empty() || !step.objects.empty() || step.overflowed;
}

std::uint64_t EditHistory::getPendingStateId() const
{
    return open && hasChanges(*open) ? open->id : getStateId();
}

QString EditHistory::getUndoName() const
{
    return done.empty() ? QString() : done.back()->name;
}

QString EditHistory::getRedoName() const
{
    return undone.empty() ? QString() : undone.back()->name;
}

bool EditHistory::undo()
{
    closeImplicitStep();
    if (!canUndo())
        return false;
    undone.push_back(std::move(done.back()));
    done.pop_back();
    restore(*undone.back(), true);
    emit changed();
    return true;
}

bool EditHistory::redo()
{
    closeImplicitStep();
    if (!canRedo())
        return false;
    done.push_back(std::move(undone.back()));
    undone.pop_back();
    restore(*done.back(), false);
    emit changed();
    return true;
}

// Undoing runs the step backwards: objects it added leave, objects it removed come back at their
// places, its chunks get their saved contents (which then hold the undone ones, for the redo).
void EditHistory::restore(Step& step, bool undoing)
{
    emit aboutToRestore(step.toolChange.tool);
    restoring = true;
    Scene* scene = Scene::getInstance();
    // Chunk by chunk in parallel, a collection at a time.
    std::vector<SurfelCollection*> collections;
    for (const ChunkChange& change : step.chunks)
        if (std::find(collections.begin(), collections.end(), change.collection) == collections.end())
            collections.push_back(change.collection);
    for (SurfelCollection* collection : collections) {
        std::vector<SurfelCollection::ChunkState*> states;
        for (ChunkChange& change : step.chunks)
            if (change.collection == collection)
                states.push_back(&change.state);
        collection->swapChunks(states);
    }
    const auto applyObject = [&](ObjectChange& change) {
        const bool putBack = change.added != undoing;
        if (putBack) {
            scene->insertObject(std::move(change.kept), change.index);
            step.bytes -= change.keptBytes;
            change.keptBytes = 0;
        } else {
            change.kept = scene->takeObject(change.object);
            change.keptBytes = bytesOf(*change.kept);
            step.bytes += change.keptBytes;
        }
    };
    if (undoing)
        std::for_each(step.objects.rbegin(), step.objects.rend(), applyObject);
    else
        std::for_each(step.objects.begin(), step.objects.end(), applyObject);
    scene->setActiveObject(undoing ? step.activeBefore : step.activeAfter);
    restoring = false;
    scene->emitObjectModifiedSignal(true);
    scene->emitRenderFrameSignal();
    updateModifiedFlags();
    emit restored(step.toolChange.tool, step.toolChange.change.get(), undoing);
}

void EditHistory::setToolChangeSource(std::function<TakenToolChange()> source)
{
    toolChangeSource = std::move(source);
}

void EditHistory::dropToolChanges()
{
    const auto drop = [](std::unique_ptr<Step>& step) {
        step->toolChange = TakenToolChange();
        step->bytes -= step->toolChangeBytes;
        step->toolChangeBytes = 0;
    };
    std::for_each(done.begin(), done.end(), drop);
    std::for_each(undone.begin(), undone.end(), drop);
    if (open)
        open->toolChange = TakenToolChange();
}

void EditHistory::clear()
{
    // An open step goes on recording; the steps before it go, and the present is where they start.
    baseId = getStateId();
    done.clear();
    undone.clear();
    emit changed();
}

std::size_t EditHistory::getDefaultMemoryBudget()
{
    return std::max(std::size_t(1) << 30, MemoryInfo::getTotalBytes() / 4);
}

std::optional<std::size_t> EditHistory::memoryBudgetFromMegabytes(const QString& megabytes)
{
    const QString text = megabytes.trimmed();
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    // Shifted into bytes it must not wrap.
    if (!ok || value == 0 || value > (std::numeric_limits<std::size_t>::max() >> 20))
        return std::nullopt;
    return std::size_t(value) << 20;
}

void EditHistory::setMemoryBudget(std::size_t bytes)
{
    memoryBudget = bytes;
    trimToBudget();
    emit changed();
}

std::uint64_t EditHistory::getStateId() const
{
    return done.empty() ? baseId : done.back()->id;
}

bool EditHistory::touches(const Step& step, const Object* object) const
{
    const SurfelCollection* collection = object->getSurfelCollection();
    if (std::find(step.collections.begin(), step.collections.end(), collection) != step.collections.end())
        return true;
    return std::any_of(step.objects.begin(), step.objects.end(),
                       [object](const ObjectChange& change) { return change.object == object; });
}

// The steps between the saved state and the present tell: those done since it, or those to redo to
// reach it. A state the history no longer knows counts as changed.
bool EditHistory::isChangedSince(const Object* object, std::uint64_t savedState) const
{
    if (savedState == getStateId())
        return false;
    const auto touchedAny = [&](auto first, auto last) {
        return std::any_of(first, last, [&](const std::unique_ptr<Step>& step) { return touches(*step, object); });
    };
    if (savedState == baseId)
        return touchedAny(done.begin(), done.end());
    for (std::size_t k = 0; k < done.size(); ++k)
        if (done[k]->id == savedState)
            return touchedAny(done.begin() + std::ptrdiff_t(k) + 1, done.end());
    for (std::size_t k = 0; k < undone.size(); ++k)
        if (undone[k]->id == savedState)
            return touchedAny(undone.begin() + std::ptrdiff_t(k), undone.end());
    return true;
}

void EditHistory::updateModifiedFlags()
{
    const Scene* scene = Scene::getInstance();
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        Object* object = scene->getObject(i);
        object->setModified(isChangedSince(object, object->getSavedState()));
    }
}
