/*
 * Turns text into a form that can be shown by replacing control characters and undecodable bytes
 * with visible escapes, one UTF-16 unit at a time; raw bytes are decoded first and then take the
 * same path.
 */
#include "PrintableText.h"

#include "FilePath.h"

namespace {

QString hex(unsigned int value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

QString PrintableText::of(std::string_view bytes)
{
    return of(FilePath::decode(QByteArray(bytes.data(), qsizetype(bytes.size()))));
}

QString PrintableText::of(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x20 || unit == 0x7F)
            out += QStringLiteral("\\x") + hex(unit, 2);
        else if (unit >= 0x80 && unit < 0xA0)
            out += QStringLiteral("\\u") + hex(unit, 4);
        else if (unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode())))
            out += QStringLiteral("\\x") + hex(unit - 0xDC00u, 2);
        else
            out += text[i];
    }
    return out;
}
