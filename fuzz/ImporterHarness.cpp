/*
 * Feeds raw bytes to SurfelFileReader, from memory or through a real file, and aborts the process
 * when the outcome breaks a promise. Both entry points end in checkResult, which wants an object
 * or an error and hands messages to checkMessage and surfels to checkSurfel.
 * initialiseImporterHarness belongs before the first read, since its limit on oneTBB's threads
 * holds from that call on.
 */
#include <tbb/global_control.h> // before Qt, which defines "emit"

#include "ImporterHarness.h"

#include "SurfelFileReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

[[noreturn]] void broken(const char* promise, const QString& detail)
{
    std::fprintf(stderr, "broken promise: %s: %s\n", promise, detail.toUtf8().constData());
    std::abort();
}

void checkMessage(const QString& message, const QString& prefix)
{
    if (!message.startsWith(prefix))
        broken("a message starts with the file's name", message);
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        // A surrogate passes only beside its partner: U+1F600, stored as D83D DE00, is accepted, a
        // lone D83D is not. The bounds on i keep both lookups inside the message.
        const bool pairStart = c.isHighSurrogate() && i + 1 < message.size() && message[i + 1].isLowSurrogate();
        const bool pairEnd = c.isLowSurrogate() && i > 0 && message[i - 1].isHighSurrogate();
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.isSurrogate() && !pairStart && !pairEnd))
            broken("a message holds no unprintable character", message);
    }
}

void checkSurfel(const SurfelInterface& s)
{
    const Vector3D& n = s.getNormal();
    // Squared in double, so that large float components cannot overflow to infinity. A length of
    // 1.0005 passes, 1.002 does not.
    const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    if (!s.getPosition().isFinite() || !n.isFinite() || std::fabs(length - 1.0) > 1e-3)
        broken("positions are finite and normals of unit length", QStringLiteral("normal %1 %2 %3").arg(n.x).arg(n.y).arg(n.z));
    const Vector3D& one = s.getTangentAxisOne();
    const Vector3D& two = s.getTangentAxisTwo();
    if (!one.isFinite() || !two.isFinite() || one.getSquaredLength() == 0.0f || two.getSquaredLength() == 0.0f)
        broken("tangent axes are finite and not zero",
               QStringLiteral("%1 %2 %3 / %4 %5 %6").arg(one.x).arg(one.y).arg(one.z).arg(two.x).arg(two.y).arg(two.z));
}

void checkResult(const SurfelFileReadResult& result, const QString& name)
{
    if (result.object.get() == nullptr && result.error.isEmpty())
        broken("a load gives an object or an error", name);
    if (result.object && !result.error.isEmpty())
        broken("a load that fails gives no object", result.error);
    const QString prefix = name + QStringLiteral(": ");
    if (!result.object) {
        checkMessage(result.error, prefix);
        return;
    }
    for (const QString& warning : result.warnings)
        checkMessage(warning, prefix);
    for (const SurfelInterface& s : *result.object->getSurfelCollection())
        checkSurfel(s);
}

} // namespace

void initialiseImporterHarness()
{
    // Static, because the limit holds only while the object lives; a plain local would lift it on
    // return.
    static const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
}

int fuzzImporter(const std::uint8_t* data, std::size_t size, const char* fileName)
{
    const QString name = QString::fromLatin1(fileName);
    // A copy of exactly the input's size, so that the sanitizer sees every read past its end.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size)
        std::memcpy(bytes.get(), data, size);
    checkResult(SurfelFileReader::readContents(bytes.get(), size, name), name);
    return 0;
}

int fuzzFileReading(const std::uint8_t* data, std::size_t size)
{
    static const char* const extensions[] = {"ply", "off", "xyz", "xyzn", "pwn", "obj", "pcd", "las", "laz", "dat"};
    // One folder for all calls, made on the first and removed when the process exits normally.
    static QTemporaryDir scratch;
    if (!scratch.isValid())
        broken("the harness has a scratch folder", scratch.errorString());
    // With ten extensions, a first byte of 23 gives index 3, "xyzn". An empty input has no first
    // byte and becomes an empty "dat" file.
    const char* extension = size > 0 ? extensions[data[0] % std::size(extensions)] : "dat";
    const QString name = QStringLiteral("input.") + QLatin1String(extension);
    const QString path = QDir(scratch.path()).filePath(name);
    QFile file(path);
    const qint64 length = size > 0 ? qint64(size - 1) : 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), length) != length)
        broken("the harness writes its input file", file.errorString());
    // Closed before the read, so that buffered bytes are in the file when the reader opens it.
    file.close();
    const SurfelFileReadResult result = SurfelFileReader::read(path);
    checkResult(result, name);
    if (result.object && result.object->getFileName() != path)
        broken("the object remembers the file it came from", result.object->getFileName());
    QFile::remove(path);
    return 0;
}
