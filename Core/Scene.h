#pragma once

#include "MyDataTypes.h"
#include "Object.h"
#include "SurfelCollection.h"
#include "SurfelInterface.h"
#include "Vector3D.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

// The scene: the objects, the active object and the scene transformation (what navigation
// changes: scene space -> eye space). Surfel changes that others must learn about go through the
// setters here; their last argument asks for a notification, and false means the change is in
// place at once and nothing is emitted (callers changing many surfels emit once at the end).
class Scene : public QObject
{
    Q_OBJECT

public:
    static Scene* getInstance();

    // Takes ownership; the new object becomes the active one.
    Object* addObject(std::unique_ptr<Object> object);
    // Takes the object out; if it was active the last remaining object (or none) becomes active.
    // The edit history keeps it when a step removed it, otherwise it is deleted.
    void removeObject(Object* object);
    // What adding and removing do, without the history: for the history's own undo and redo.
    void insertObject(std::unique_ptr<Object> object, int index);
    std::unique_ptr<Object> takeObject(Object* object);
    void removeAllObjects();

    // Who may keep the objects taken out of the scene, so that an undo brings them back (the edit
    // history, which sets itself): told of every object added and removed. objectRemoved hands the
    // object back when nobody keeps it, and the scene deletes it.
    class ObjectKeeper
    {
    public:
        virtual ~ObjectKeeper() = default;
        virtual void objectAdded(Object* object, int index) = 0;
        virtual std::unique_ptr<Object> objectRemoved(std::unique_ptr<Object> object, int index) = 0;
    };
    void setObjectKeeper(ObjectKeeper* keeper) { objectKeeper = keeper; }

    Object* getActiveObject() const { return activeObject; }
    // Makes object (one of the scene's, or null) active and emits activeObjectChanged on a change.
    void setActiveObject(Object* object);
    unsigned int getNofObjects() const { return static_cast<unsigned int>(objects.size()); }
    Object* getObject(unsigned int index) const;
    int indexOf(const Object* object) const;

    // Inline, so that a per-surfel loop pays for the store alone while no edit step records.
    // Without a notification they change only the surfel (and the history's saved chunks, which
    // it guards): threads may call them at once on distinct surfels.
    void setSurfelPosition(SurfelInterface* surfel, const Vector3D& position, bool notify = true)
    {
        if (SurfelCollection::isRecording())
            willChange(surfel);
        surfel->setPosition(position);
        if (notify)
            emitObjectModifiedSignal(true);
    }
    void setSurfelNormalTangentAxesSystem(SurfelInterface* surfel, const Vector3D& normal,
                                          const Vector3D& axisOne, const Vector3D& axisTwo, bool notify = true)
    {
        if (SurfelCollection::isRecording())
            willChange(surfel);
        surfel->setNormalTangentAxesSystem(normal, axisOne, axisTwo);
        if (notify)
            emitObjectModifiedSignal(true);
    }
    void setSurfelTangentAxes(SurfelInterface* surfel, const Vector3D& axisOne, const Vector3D& axisTwo,
                              bool notify = true)
    {
        if (SurfelCollection::isRecording())
            willChange(surfel);
        surfel->setTangentAxes(axisOne, axisTwo);
        if (notify)
            emitObjectModifiedSignal(true);
    }
    void setSurfelDiffuseColor(SurfelInterface* surfel, QRgb color, bool notify = true)
    {
        if (SurfelCollection::isRecording())
            willChange(surfel);
        surfel->setDiffuseColor(color);
        if (notify)
            emitObjectModifiedSignal(false);
    }
    void setSurfelFlagOn(SurfelInterface* surfel, std::uint32_t flag, bool on, bool notify = true);
    // All surfels of the active object.
    void setAllSurfelFlagsOn(std::uint32_t flag, bool on, bool notify = true);

    // geometryChanged true: positions or axes changed, bounds and caches are renewed; false:
    // attributes only. Marks the active object as modified.
    void emitObjectModifiedSignal(bool geometryChanged = true);
    // Views re-render once for any number of calls before they get to it.
    void emitRenderFrameSignal();

    const MyDataTypes::TransformationMatrix16f& getTransformationMatrix() const { return sceneTransformation; }
    // Sets the scene transformation and emits sceneMoved.
    void setTransformationMatrix(const MyDataTypes::TransformationMatrix16f& matrix);

    // Changes with every flag change made through the setters here, every object-modified signal
    // and every change of the active object; the selection lists are cached against it.
    std::uint64_t getFlagRevision() const { return flagRevision; }

signals:
    void sceneMoved(const MyDataTypes::TransformationMatrix16f matrix);
    void activeObjectChanged();
    void objectModified(bool geometryChanged);
    void renderFrame();
    void objectAdded(Object* object);
    void objectRemoved(Object* object);

private:
    Scene();
    // Saves what a change to surfel will overwrite, while an edit step records.
    void willChange(const SurfelInterface* surfel);

    std::vector<std::unique_ptr<Object>> objects;
    Object* activeObject = nullptr;
    ObjectKeeper* objectKeeper = nullptr;
    MyDataTypes::TransformationMatrix16f sceneTransformation;
    std::uint64_t flagRevision = 0;
};
