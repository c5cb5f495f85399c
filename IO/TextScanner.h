#pragma once

#include <QString>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

// Walks a text line by line and token by token, keeping the line number for messages. Tokens are
// separated by blanks; with hash comments on, '#' ends a line's data. Number reads throw a
// ReadError naming the line and the fault ("expected 3 numbers, found 2", "'abc' is not a number").
// Hot paths are inline: the ascii readers spend their time here.
class TextScanner
{
public:
    TextScanner(const char* begin, const char* end, std::int64_t firstLineNumber = 1, bool hashComments = true)
        : position(begin), textEnd(end), nextLineNumber(firstLineNumber), hashComments(hashComments)
    {
    }

    // Moves to the next line; false at the end of the text.
    bool nextLine()
    {
        if (position >= textEnd)
            return false;
        lineBegin = dataBegin = cursor = position;
        const char* newline = static_cast<const char*>(memchrEnd(position, textEnd));
        lineEnd = newline;
        position = newline < textEnd ? newline + 1 : textEnd;
        lineNumber = nextLineNumber++;
        return true;
    }
    // Moves to the next line that holds data, skipping blank and comment lines.
    bool nextDataLine()
    {
        while (nextLine())
            if (hasToken())
                return true;
        return false;
    }

    std::int64_t getLineNumber() const { return lineNumber; }
    // The number the next line will get: lines consumed so far plus the first number.
    std::int64_t getNextLineNumber() const { return nextLineNumber; }
    std::string_view getLine() const { return std::string_view(lineBegin, std::size_t(lineEnd - lineBegin)); }
    // Where the next line starts: the rest of the text.
    const char* getRest() const { return position; }

    // Skips blanks; true when a token follows on this line.
    bool hasToken()
    {
        while (cursor < lineEnd && isBlank(*cursor))
            ++cursor;
        return cursor < lineEnd && !(hashComments && *cursor == '#');
    }
    std::string_view nextToken();
    // Tokens on the line, not counting those before startData() (a keyword, say).
    int countTokens() const;
    void startData() { dataBegin = cursor; }

    // Reads the next number of the line; expected is how many numbers the line should hold.
    float readFloat(int expected)
    {
        float value;
        if (!hasToken())
            throwTooFew(expected);
        if (!parseNumber(cursor, lineEnd, value))
            throwNotANumber("a number");
        return value;
    }
    double readDouble(int expected)
    {
        double value;
        if (!hasToken())
            throwTooFew(expected);
        if (!parseNumber(cursor, lineEnd, value))
            throwNotANumber("a number");
        return value;
    }
    std::int64_t readInteger(int expected)
    {
        std::int64_t value;
        if (!hasToken())
            throwTooFew(expected);
        const char* start = *cursor == '+' ? cursor + 1 : cursor;
        const auto [end, error] = std::from_chars(start, lineEnd, value);
        if (error != std::errc() || !endsToken(end))
            throwNotANumber("an integer");
        cursor = end;
        return value;
    }

    [[noreturn]] void fail(const QString& reason) const;
    [[noreturn]] void throwTooFew(int expected) const;
    [[noreturn]] void throwNotANumber(const char* kind) const;

    // Parses one float or double token at p (a leading '+' is allowed; out-of-range values become
    // zero or infinity) and moves p past it; false if the token is not entirely a number.
    template <class T>
    bool parseNumber(const char*& p, const char* end, T& value) const
    {
        const char* start = p != end && *p == '+' ? p + 1 : p;
        auto [stop, error] = std::from_chars(start, end, value);
        if (error == std::errc::result_out_of_range)
            value = outOfRangeValue<T>(start, stop);
        else if (error != std::errc())
            return false;
        if (!endsToken(stop))
            return false;
        p = stop;
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
    bool endsToken(const char* p) const { return p == lineEnd || isBlank(*p) || (hashComments && *p == '#'); }
    static const void* memchrEnd(const char* from, const char* to);
    template <class T>
    static T outOfRangeValue(const char* start, const char* stop);

    const char* position;
    const char* textEnd;
    const char* lineBegin = nullptr;
    const char* dataBegin = nullptr;
    const char* lineEnd = nullptr;
    const char* cursor = nullptr;
    std::int64_t nextLineNumber;
    std::int64_t lineNumber = 0;
    bool hashComments;
};

template <class T>
T TextScanner::outOfRangeValue(const char* start, const char* stop)
{
    // from_chars leaves the value alone when it does not fit: decide between underflow and overflow
    // from the exponent's sign.
    const std::string_view token(start, std::size_t(stop - start));
    const std::size_t e = token.find_first_of("eE");
    const bool negative = token.front() == '-';
    if (e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-')
        return negative ? T(-0.0) : T(0.0);
    return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
}
