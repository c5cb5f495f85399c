#pragma once

#include "SurfelFileReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// A temporary folder for the files a test writes and reads.
class TestFolder
{
public:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& contents) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path(name);
    }
    QString folder() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Builds PLY files value by value, in any of the three formats, so tests can describe a file
// once and check every encoding of it.
class PlyTestFile
{
public:
    explicit PlyTestFile(const char* format) : format(format) {}

    void header(const QByteArray& lines) { headerLines += lines; }
    // One row: pairs of (PLY type, value); a list is its count followed by its items.
    void row(std::initializer_list<std::pair<const char*, double>> values)
    {
        bool first = true;
        for (const auto& [type, value] : values) {
            if (isAscii()) {
                body += first ? "" : " ";
                body += QByteArray::number(value, 'g', 17);
            } else {
                appendBinary(type, value);
            }
            first = false;
        }
        if (isAscii())
            body += "\n";
    }
    QByteArray bytes() const { return "ply\nformat " + QByteArray(format) + " 1.0\n" + headerLines + "end_header\n" + body; }
    std::size_t headerSize() const { return std::size_t(bytes().size() - body.size()); }

private:
    bool isAscii() const { return std::strcmp(format, "ascii") == 0; }

    template <class T>
    void put(double value)
    {
        T v = T(value);
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        const bool big = std::strcmp(format, "binary_big_endian") == 0;
        if (big == (std::endian::native == std::endian::little))
            std::reverse(raw, raw + sizeof(T));
        body.append(reinterpret_cast<const char*>(raw), sizeof(T));
    }
    void appendBinary(const std::string& type, double value)
    {
        if (type == "char" || type == "int8") put<std::int8_t>(value);
        else if (type == "uchar" || type == "uint8") put<std::uint8_t>(value);
        else if (type == "short" || type == "int16") put<std::int16_t>(value);
        else if (type == "ushort" || type == "uint16") put<std::uint16_t>(value);
        else if (type == "int" || type == "int32") put<std::int32_t>(value);
        else if (type == "uint" || type == "uint32") put<std::uint32_t>(value);
        else if (type == "float" || type == "float32") put<float>(value);
        else if (type == "double" || type == "float64") put<double>(value);
        else ADD_FAILURE() << "unknown type " << type;
    }

    const char* format;
    QByteArray headerLines;
    QByteArray body;
};

inline SurfelFileReadResult readOrFail(const QString& path)
{
    SurfelFileReadResult result = SurfelFileReader::read(path);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.object != nullptr, result.error.isEmpty());
    return result;
}

inline std::vector<const SurfelInterface*> surfelsOf(const Object& object)
{
    std::vector<const SurfelInterface*> list;
    for (const SurfelInterface& s : *object.getSurfelCollection())
        list.push_back(&s);
    return list;
}

// Runs check in a child process, which may change what the test program must keep (its limits,
// its rights, its mounts), and returns the string check returned.
inline std::string inChildProcess(const std::function<std::string()>& check)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string result = check();
        const ssize_t written = ::write(channel[1], result.data(), result.size());
        (void)written;
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, std::size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// Runs check where file permissions hold: as root, in a child process that has given up root's
// right to ignore them. Returns the string check returned.
inline std::string runWithoutRoot(const std::function<std::string()>& check)
{
    if (geteuid() != 0)
        return check();
    return inChildProcess([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return std::string("could not drop root");
        return check();
    });
}

// Builds LAS files: the public header block of the version asked for, a record format and
// length, and points given as their stored integers (and 16-bit colours where the format has them).
class LasTestFile
{
public:
    struct Point
    {
        std::int32_t x, y, z;
        std::uint16_t red = 0, green = 0, blue = 0;
    };

    LasTestFile(int versionMinor, int pointFormat, std::size_t extraBytes = 0)
        : versionMinor(versionMinor), pointFormat(pointFormat),
          recordLength(std::size_t(recordSizes[pointFormat]) + extraBytes)
    {
    }

    void add(const Point& p) { points.push_back(p); }
    QByteArray bytes() const
    {
        const std::size_t headerSize = versionMinor >= 4 ? 375 : versionMinor == 3 ? 235 : 227;
        const std::size_t vlrBytes = 54; // one empty variable length record, skipped by the reader
        QByteArray out(int(headerSize + vlrBytes), '\0');
        std::memcpy(out.data(), "LASF", 4);
        out[24] = 1;
        out[25] = char(versionMinor);
        put<std::uint16_t>(out, 94, std::uint16_t(headerSize));
        put<std::uint32_t>(out, 96, std::uint32_t(headerSize + vlrBytes));
        put<std::uint32_t>(out, 100, 1);
        out[104] = char(pointFormat);
        put<std::uint16_t>(out, 105, std::uint16_t(recordLength));
        put<std::uint32_t>(out, 107, pointFormat >= 6 ? 0u : std::uint32_t(points.size()));
        for (int c = 0; c < 3; ++c) {
            put<double>(out, 131 + 8 * c, scale[c]);
            put<double>(out, 155 + 8 * c, offset[c]);
        }
        if (versionMinor >= 4)
            put<std::uint64_t>(out, 247, points.size());
        const int colourAt = pointFormat == 2 ? 20 : pointFormat == 3 || pointFormat == 5 ? 28
                             : pointFormat == 7 || pointFormat == 8 || pointFormat == 10 ? 30 : -1;
        for (const Point& p : points) {
            QByteArray record(int(recordLength), '\x5a'); // fields the reader skips hold junk
            put<std::int32_t>(record, 0, p.x);
            put<std::int32_t>(record, 4, p.y);
            put<std::int32_t>(record, 8, p.z);
            if (colourAt >= 0) {
                put<std::uint16_t>(record, colourAt, p.red);
                put<std::uint16_t>(record, colourAt + 2, p.green);
                put<std::uint16_t>(record, colourAt + 4, p.blue);
            }
            out += record;
        }
        return out;
    }

    double scale[3] = {0.01, 0.01, 0.01};
    double offset[3] = {0, 0, 0};

    template <class T>
    static void put(QByteArray& out, std::size_t at, T value)
    {
        std::memcpy(out.data() + at, &value, sizeof(T));
    }

private:
    static constexpr int recordSizes[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    int versionMinor;
    int pointFormat;
    std::size_t recordLength;
    std::vector<Point> points;
};
