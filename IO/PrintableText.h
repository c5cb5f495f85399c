#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

// Text from a file or a script, made safe to show in a message: control characters (a NUL among
// them) and bytes that are not UTF-8 appear as \xNN, so they can neither cut a message short nor
// garble a terminal.
class PrintableText
{
public:
    // Bytes as read from a file.
    static QString of(std::string_view bytes);
    static QString of(const QByteArray& bytes) { return of(std::string_view(bytes.constData(), std::size_t(bytes.size()))); }
    // A name or a line decoded with FilePath::decode.
    static QString of(const QString& text);
};
