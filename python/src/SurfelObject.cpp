// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "SurfelObject.h"

#include "AtomicFile.h"
#include "CoreTools.h"
#include "FilePath.h"
#include "PointSet.h"
#include "Scene.h"
#include "SceneLock.h"
#include "SelectionTool.h"
#include "SurfelEstimation.h"
#include "SurfelFileWriter.h"

#include <QFileInfo>

// Keeps one object in the scene for as long as its wrapper lives: the constructor hands the object
// to the Scene singleton and holds the raw pointer it gets back, the destructor takes it out
// again. open and fromPoints finish building the Object first and enter it through the private
// constructor, so a failed read adds nothing. The selections over everything, a box or a sphere go
// to the editor's shared SelectionTool, whereas selectByMask walks this object's own surfels.
SurfelObject::SurfelObject(std::unique_ptr<Object> made) : object(Scene::getInstance()->addObject(std::move(made))) {}

SurfelObject::~SurfelObject()
{
    // The destructor takes the lock itself, as a local, so it is released only after removeObject
    // has returned.
    const SceneLock lock{SceneLock::Regardless()};
    Scene::getInstance()->removeObject(object);
}

std::unique_ptr<SurfelObject> SurfelObject::open(const QString& path, const SurfelFileReader::Progress& progress,
                                                 QString& error, QStringList& warnings)
{
    SurfelFileReadResult result = SurfelFileReader::read(path, progress);
    // A null object is the sign of failure; warnings is then left as the caller passed it.
    if (!result.object) {
        error = result.error;
        return nullptr;
    }
    warnings = result.warnings;
    return std::unique_ptr<SurfelObject>(new SurfelObject(std::move(result.object)));
}

std::unique_ptr<SurfelObject> SurfelObject::fromPoints(std::vector<Vector3D> positions, std::vector<Vector3D> normals,
                                                       const std::vector<QRgb>& colours, QStringList& warnings)
{
    // What the reader does with a point file: given normals made unit length (unusable ones
    // estimated), the rest estimated.
    PointSet points;
    points.positions = std::move(positions);
    points.normals = std::move(normals);
    if (const std::size_t n = points.normaliseNormals(); n > 0)
        warnings << QStringLiteral("%1 zero normal%2: estimated instead").arg(n).arg(n == 1 ? "" : "s");
    // Has to come before the copy below, which reads a normal and both axes for every position.
    SurfelEstimation::complete(points);

    auto object = std::make_unique<Object>(QStringLiteral("points"));
    object->getSurfelCollection()->addSurfels(points.getNofPoints(), [&](std::size_t first, SurfelInterface* surfels,
                                                                         std::uint32_t count) {
        for (std::uint32_t j = 0; j < count; ++j) {
            // Surfels arrive in runs, and first is the index of the run's first point: with first
            // 1000, j 5 takes point 1005.
            const std::size_t i = first + j;
            surfels[j].copyAttributesFrom(SurfelInterface(points.positions[i], points.normals[i], points.axisOne[i],
                                                          points.axisTwo[i], colours.empty() ? 0xffffffffu : colours[i]));
        }
    });
    return std::unique_ptr<SurfelObject>(new SurfelObject(std::move(object)));
}

bool SurfelObject::save(const QString& path, bool ascii, QString& error)
{
    const SurfelCollection* surfels = object->getSurfelCollection();
    // Also true of an empty collection, 0 and 0. Returning here comes before the write, so nothing
    // at path is touched.
    if (surfels->getNofSurfels() == surfels->getNofZombies()) {
        error = QStringLiteral("%1 has no surfels left: nothing was saved (a file of no points would not open)")
                    .arg(object->getName());
        return false;
    }
    if (!SurfelFileWriter::write(*object, path, ascii, &error))
        return false;
    // Reached only after a successful write, so a failed one leaves name, stamp and modified state
    // alone. The stamp is taken now to describe the new file.
    object->setFileName(FilePath::absolute(path));
    object->setFileStamp(AtomicFile::stampOf(path));
    object->setContentsLostOnSave(QStringList());
    object->setModified(false);
    object->setBaseSize(surfels->getNofSurfels() - surfels->getNofZombies());
    return true;
}

SurfelInterface* SurfelObject::getContiguousSurfels() const
{
    const SurfelCollection& surfels = *object->getSurfelCollection();
    // An empty object may have no chunk at all, and gets null too.
    if (surfels.getNofChunks() != 1)
        return nullptr;
    const SurfelCollection::Chunk chunk = surfels.getChunk(0);
    if (chunk.size != surfels.getNofSurfels())
        return nullptr;
    // A single dead slot rules the block out, since it would show up as a row of a strided view.
    for (std::uint32_t i = 0; i < chunk.size; ++i)
        if (!chunk.live[i])
            return nullptr;
    return const_cast<SurfelInterface*>(chunk.surfels);
}

std::size_t SurfelObject::selectAll(std::uint32_t flag, bool on)
{
    // The tool is passed no object and works on the active one, so this object must be active by
    // now.
    return CoreTools::getInstance()->getSelectionTool()->setAll(flag, on);
}

std::size_t SurfelObject::selectInBox(std::uint32_t flag, const Vector3D& corner0, const Vector3D& corner1, bool on)
{
    return CoreTools::getInstance()->getSelectionTool()->setInsideBox(flag, corner0, corner1, on);
}

std::size_t SurfelObject::selectInSphere(std::uint32_t flag, const Vector3D& centre, float radius, bool on)
{
    return CoreTools::getInstance()->getSelectionTool()->setInsideSphere(flag, centre, radius, on);
}

std::size_t SurfelObject::selectByMask(std::uint32_t flag, const std::vector<bool>& mask, bool on)
{
    Scene* scene = Scene::getInstance();
    std::size_t index = 0;
    std::size_t changed = 0;
    object->getSurfelCollection()->forEachSurfel([&](SurfelInterface& s) {
        // The index advances before the other test, for each surfel visited, to keep mask and
        // surfels in step. The mask is not bounds-checked here, so it needs an entry for each of
        // them.
        if (mask[index++] && s.isFlagOn(flag) != on) {
            scene->setSurfelFlagOn(&s, flag, on, false);
            ++changed;
        }
    });
    // One signal for the whole mask, sent even when nothing changed.
    scene->emitObjectModifiedSignal(false);
    return changed;
}

std::size_t SurfelObject::getSelectionSize(std::uint32_t flag) const
{
    return CoreTools::getInstance()->getSelectionTool()->getSelectionSize(flag);
}
