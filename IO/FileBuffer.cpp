#include "FileBuffer.h"

#include <QFile>
#include <QFileInfo>

bool FileBuffer::load(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("no such file");
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("is a folder, not a file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open: %1").arg(file.errorString());
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read: %1").arg(file.errorString());
        bytes.clear();
        return false;
    }
    if (bytes.isEmpty()) {
        *error = QStringLiteral("the file is empty");
        return false;
    }
    return true;
}
