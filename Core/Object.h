#pragma once

#include "MyDataTypes.h"
#include "SurfelCollection.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// A named surfel collection placed in the scene by its object transformation
// (object space -> scene space).
class Object
{
public:
    explicit Object(const QString& name = QString());

    const QString& getName() const { return name; }
    void setName(const QString& newName) { name = newName; }

    SurfelCollection* getSurfelCollection() { return &surfels; }
    const SurfelCollection* getSurfelCollection() const { return &surfels; }

    const MyDataTypes::TransformationMatrix16f& getObjectTransformation() const { return transformation; }
    void setObjectTransformation(const MyDataTypes::TransformationMatrix16f& m) { transformation = m; }

    // The box around the finite positions, in object space; false (box untouched) when there is none.
    bool getBoundingBox(Vector3D& low, Vector3D& high) const;

    // The file the object was read from or last saved to; empty for a new object.
    const QString& getFileName() const { return fileName; }
    void setFileName(const QString& path) { fileName = path; }
    // What that file was then (its identity, size and time, as the reader or writer says), to tell
    // whether someone changed it since.
    const QString& getFileStamp() const { return fileStamp; }
    void setFileStamp(const QString& stamp) { fileStamp = stamp; }

    // Hidden objects are not drawn; they stay in the scene and in the files.
    bool isVisible() const { return visible; }
    void setVisible(bool on) { visible = on; }
    // What its file holds that saving cannot keep ("faces", "double-precision coordinates"); empty
    // when saving over the file loses nothing, as after the editor wrote it.
    const QStringList& getContentsLostOnSave() const { return contentsLostOnSave; }
    void setContentsLostOnSave(const QStringList& contents) { contentsLostOnSave = contents; }

    // The number of its own surfels (zombies shown aside) when it was opened, last saved or added to
    // the scene: what edits that grow the model measure its growth from. 0 until then.
    std::size_t getBaseSize() const { return baseSize; }
    void setBaseSize(std::size_t n) { baseSize = n; }

    // Whether the object changed since it was read or saved.
    bool isModified() const { return modified; }
    void setModified(bool on) { modified = on; }
    // The edit history's state when it was read or saved, so that undoing back there clears the
    // modified mark.
    std::uint64_t getSavedState() const { return savedState; }
    void setSavedState(std::uint64_t state) { savedState = state; }

private:
    QString name;
    QString fileName;
    QString fileStamp;
    QStringList contentsLostOnSave;
    SurfelCollection surfels;
    MyDataTypes::TransformationMatrix16f transformation;
    bool modified = false;
    bool visible = true;
    std::uint64_t savedState = 0;
    std::size_t baseSize = 0;
};
