#pragma once

#include <QByteArray>
#include <QString>

// File names as the system has them (bytes) and as the editor holds them (QString). Names that are
// not UTF-8 survive the trip: a byte that is not part of a UTF-8 sequence becomes the lone
// surrogate U+DC00 + byte, which encode() turns back into that byte. Script lines are decoded the
// same way, so a script can name any file.
class FilePath
{
public:
    static QByteArray encode(const QString& path);
    static QString decode(const QByteArray& bytes);
    // The path made absolute against the working folder, by string alone: QFileInfo would pass it
    // through the local encoding and lose the bytes that are not UTF-8.
    static QString absolute(const QString& path);
    // What the system says about errorNumber (errno), as one readable phrase.
    static QString errorText(int errorNumber);
};
