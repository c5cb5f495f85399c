#pragma once

#include "Object.h"
#include "SurfelFileReader.h"
#include "Vector3D.h"

#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One object of the module: an Object of the editor's scene, which it owns there from the moment
// it is made until it goes, so that the editor's selections and passes (which work on the active
// object) work on it. Callers hold a SceneLock on it around every call.
class SurfelObject
{
public:
    // Reads a file as File > Open does. On failure error holds the editor's message and the result is
    // null; cancelled is set when the progress stopped it.
    static std::unique_ptr<SurfelObject> open(const QString& path, const SurfelFileReader::Progress& progress,
                                              QString& error, QStringList& warnings);
    // Surfels from positions with what the reader estimates for a file that lacks the rest:
    // normals (unless given), tangent axes and, without colours, white.
    static std::unique_ptr<SurfelObject> fromPoints(std::vector<Vector3D> positions, std::vector<Vector3D> normals,
                                                    const std::vector<QRgb>& colours, QStringList& warnings);
    ~SurfelObject();
    SurfelObject(const SurfelObject&) = delete;
    SurfelObject& operator=(const SurfelObject&) = delete;

    // As File > Save writes it; afterwards the object counts its growth from what was saved.
    bool save(const QString& path, bool ascii, QString& error);

    Object* getObject() const { return object; }
    SurfelCollection& getSurfels() const { return *object->getSurfelCollection(); }
    std::size_t getNofSurfels() const { return object->getSurfelCollection()->getNofSurfels(); }
    // Whether the surfels lie in one block, in order and without gaps, so that an attribute
    // can be shown as a strided array over it; that block.
    SurfelInterface* getContiguousSurfels() const;

    // flag (1, 2 or 4) on or off for every surfel, those in a box or a sphere, or those of a mask
    // (one entry per surfel); returns how many changed.
    std::size_t selectAll(std::uint32_t flag, bool on);
    std::size_t selectInBox(std::uint32_t flag, const Vector3D& corner0, const Vector3D& corner1, bool on);
    std::size_t selectInSphere(std::uint32_t flag, const Vector3D& centre, float radius, bool on);
    std::size_t selectByMask(std::uint32_t flag, const std::vector<bool>& mask, bool on);
    std::size_t getSelectionSize(std::uint32_t flag) const;

private:
    explicit SurfelObject(std::unique_ptr<Object> object);

    Object* object;
};
