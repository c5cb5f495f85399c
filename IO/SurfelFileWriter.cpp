/*
 * Saves an object's surfels by refusing what cannot be written first and streaming the rest
 * afterwards. The name's format, the surfels' values and the target are checked before the file is
 * opened; then writeSurfels encodes into a memory block, hands it to the AtomicFile whenever it is
 * full, and commits at the very end. Three loops skip zombies and must keep agreeing on it: the
 * one that checks values, the one that counts for the header and the one that writes.
 */
#include "SurfelFileWriter.h"

#include "LongOperation.h"

#include "AtomicFile.h"
#include "PlySurfelEncoding.h"
#include "PointTextEncoding.h"
#include "PrintableText.h"
#include "SaveFormat.h"

#include <QDir>
#include <QFileInfo>


namespace {

// A threshold, not a limit: a block is handed over once it reaches 1048576 bytes, so the last
// surfel added may carry it past that.
constexpr qsizetype flushSize = 1 << 20;

// Returns false in every case, so a caller can report and leave in one statement; error may be
// null.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The surfels a file must not get; the index of the first in first.
std::size_t countNonFinite(const SurfelCollection& surfels, std::size_t* first)
{
    std::size_t count = 0, index = 0;
    for (const SurfelInterface& s : surfels) {
        if (s.isFlagOn(SurfelInterface::ZOMBIE))
            continue;
        const bool finite = s.getPosition().isFinite() && s.getNormal().isFinite() && s.getTangentAxisOne().isFinite()
                            && s.getTangentAxisTwo().isFinite();
        // count++ runs only for a bad surfel, so first is set once, at the first of them, and
        // stays untouched when there is none.
        if (!finite && count++ == 0)
            *first = index;
        // Counts only surfels that would be saved: with a zombie, a good surfel and a bad one in
        // that order, first becomes 1 and the message says surfel 2.
        ++index;
    }
    return count;
}

QByteArray header(SaveFormat::Kind kind, bool ascii, std::size_t nOfSurfels)
{
    return kind == SaveFormat::Ply ? PlySurfelEncoding::header(nOfSurfels, ascii) : PointTextEncoding::header(kind, nOfSurfels);
}

void append(SaveFormat::Kind kind, bool ascii, QByteArray& out, const SurfelInterface& s)
{
    if (kind != SaveFormat::Ply)
        PointTextEncoding::append(kind, out, s);
    else if (ascii)
        PlySurfelEncoding::appendAscii(out, s);
    else
        PlySurfelEncoding::appendBinary(out, s);
}

// Zombies are the editor's display, not the model: a save leaves them out.
// cancelled says whether Esc stopped it.
bool writeSurfels(const SurfelCollection& surfels, SaveFormat::Kind kind, bool ascii, AtomicFile& file, QString* reason,
                  bool& cancelled)
{
    // The header goes out ahead of the surfels and is given their number, so the zombies have to
    // be counted in a pass of their own.
    std::size_t nOfZombies = 0;
    for (const SurfelInterface& s : surfels)
        nOfZombies += s.isFlagOn(SurfelInterface::ZOMBIE) ? 1 : 0;
    const std::size_t total = surfels.getNofSurfels() - nOfZombies;
    QByteArray block = header(kind, ascii, total);
    // Esc stops a long save before the file is put in place: the old one stays as it was.
    LongOperation saving{QString()};
    std::size_t written = 0;
    for (const SurfelInterface& s : surfels) {
        if (s.isFlagOn(SurfelInterface::ZOMBIE))
            continue;
        append(kind, ascii, block, s);
        ++written;
        if (block.size() >= flushSize) {
            if (!file.write(block.constData(), std::size_t(block.size()), reason))
                return false;
            block.clear();
            // Esc is noticed only after a block has been handed over, so a save smaller than one
            // block cannot be cancelled here. reason stays unset, which is why cancelled is passed
            // back separately.
            if (!saving.report(written, total)) {
                cancelled = true;
                return false;
            }
        }
    }
    // Writes what is left, including the header when no block was filled. The commit runs only if
    // that write succeeded.
    return file.write(block.constData(), std::size_t(block.size()), reason) && file.commit(reason);
}

} // namespace

bool SurfelFileWriter::write(const Object& object, const QString& path, bool ascii, QString* error)
{
    const QFileInfo info(path);
    // folder and name are escaped for messages only; the file is opened by the path as given.
    const QString folder = PrintableText::of(QDir::toNativeSeparators(info.absolutePath()));
    const QString name = PrintableText::of(info.fileName());
    const SaveFormat::Kind kind = SaveFormat::ofPath(path);
    if (kind == SaveFormat::None)
        return fail(error, QStringLiteral("cannot save %1: the editor writes only %2 files, chosen by the name's extension")
                               .arg(name, SaveFormat::writableNames()));
    const SurfelCollection& surfels = *object.getSurfelCollection();
    std::size_t first = 0;
    if (const std::size_t bad = countNonFinite(surfels, &first); bad > 0)
        return fail(error, QStringLiteral("cannot save %1: %2 surfel%3 %4 a NaN or infinite position, normal or tangent axis "
                                          "(the first is surfel %5)")
                               .arg(name).arg(bad).arg(bad == 1 ? "" : "s", bad == 1 ? "has" : "have").arg(first + 1));
    AtomicFile file(path);
    QString reason;
    if (!file.checkTarget(&reason))
        return fail(error, QStringLiteral("cannot save %1: %2").arg(name, PrintableText::of(reason)));
    // Through a link the file written is the one it leads to: its name says what it holds.
    const QFileInfo resolved(file.getResolvedPath());
    // Saving "a.ply" through a link to "b.ply" passes, while a link to "b.xyz" is refused. Equal
    // names have equal extensions and need no second look.
    if (resolved.fileName() != info.fileName() && SaveFormat::ofPath(resolved.filePath()) != kind)
        return fail(error, QStringLiteral("cannot save %1: it is a link to %2, which is no %3 file")
                               .arg(name, PrintableText::of(QDir::toNativeSeparators(resolved.filePath())),
                                    info.suffix().toUpper()));
    bool cancelled = false;
    if (!file.open(&reason) || !writeSurfels(surfels, kind, ascii, file, &reason, cancelled))
        return fail(error, cancelled ? QStringLiteral("Saving was cancelled: the file %1 is as it was").arg(name)
                                     : QStringLiteral("cannot save %1 in the folder %2: %3").arg(name, folder, reason));
    return true;
}
