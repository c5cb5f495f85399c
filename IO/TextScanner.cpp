/*
 * Holds the parts of the scanner that lie off the inline paths: finding line ends, cutting out
 * tokens and building error messages. The messages work on copies of the scanner, so counting or
 * quoting tokens leaves its place in the line unchanged.
 */
#include "TextScanner.h"

#include "PrintableText.h"
#include "ReadError.h"

#include <cstring>

const void* TextScanner::memchrEnd(const char* from, const char* to)
{
    // Without a newline the line ends with the text, so a last line lacking one is still read.
    const void* found = std::memchr(from, '\n', std::size_t(to - from));
    return found ? found : to;
}

std::string_view TextScanner::nextToken()
{
    if (!hasToken())
        return {};
    const char* start = cursor;
    while (cursor < lineEnd && !isBlank(*cursor) && !(hashComments && *cursor == '#'))
        ++cursor;
    return std::string_view(start, std::size_t(cursor - start));
}

int TextScanner::countTokens() const
{
    TextScanner copy = *this;
    copy.cursor = dataBegin;
    int n = 0;
    while (!copy.nextToken().empty())
        ++n;
    return n;
}

void TextScanner::fail(const QString& reason) const
{
    throw ReadError(QStringLiteral("line %1: %2").arg(lineNumber).arg(reason));
}

void TextScanner::throwTooFew(int expected) const
{
    const int found = countTokens();
    fail(QStringLiteral("expected %1 number%2, found %3").arg(expected).arg(expected == 1 ? "" : "s").arg(found));
}

void TextScanner::throwNotANumber(const char* kind) const
{
    // A failed number read leaves the cursor at the token's start, so the next token is the faulty
    // one.
    TextScanner copy = *this;
    const std::string_view token = copy.nextToken();
    fail(QStringLiteral("'%1' is not %2").arg(PrintableText::of(token), QLatin1String(kind)));
}
