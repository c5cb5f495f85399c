/*
 * Converts file names between the system's bytes and QString so that decode() followed by encode()
 * gives back the same bytes. decode() walks the bytes with validSequence() and escapes each one
 * that starts no valid sequence; encode() writes UTF-8 and turns the escapes back into single
 * bytes. Both sides depend on escapedByteBase and on the strict validity test, so a change to
 * either has to keep them matched.
 */
#include "FilePath.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// Added to bytes 0x80 to 0xFF only, since a smaller byte is valid by itself: byte 0xE9 becomes
// U+DCE9.
constexpr char16_t escapedByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at p (overlong forms, surrogates and values beyond
// U+10FFFF are not valid), or 0, with its code point in codePoint.
int validSequence(const unsigned char* p, const unsigned char* end, char32_t& codePoint)
{
    const unsigned char lead = *p;
    int length;
    char32_t least;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 are not accepted as leads because they could only start overlong forms.
        length = 2, least = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the name
    // is not read past it.
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (p[i] & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 AF gives 0x2F, below the 0x800 that
    // three bytes must reach.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString FilePath::decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t codePoint = 0;
        const int length = validSequence(p, end, codePoint);
        if (length == 0) {
            // Consumes one byte only, because the next one may start a valid sequence.
            text += QChar(char16_t(escapedByteBase + *p++));
            continue;
        }
        const char32_t one[1] = {codePoint};
        text += QString::fromUcs4(one, 1);
        p += length;
    }
    return text;
}

QByteArray FilePath::encode(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // Pairs must be tested before escapes, as the low half can lie in the escape range:
        // U+1F480 is D83D DC80.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (unit >= escapedByteBase + 0x80 && unit <= escapedByteBase + 0xFF) {
            bytes += char(unit - escapedByteBase);
        } else if (QChar::isSurrogate(unit)) {
            // Any other lone surrogate has no UTF-8 form, so this replacement cannot be undone.
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString FilePath::absolute(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    // With a null buffer getcwd() allocates the result, which is freed here after decode() has
    // used it.
    char* folder = ::getcwd(nullptr, 0);
    const QString base = folder ? decode(folder) : QString();
    std::free(folder);
    return base.endsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path;
}

QString FilePath::errorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}
