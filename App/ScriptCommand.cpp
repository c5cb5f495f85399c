/*
 * Splits a script line into words and converts them on request, noting the first thing that goes
 * wrong instead of throwing. integer, number, pixel and steps build on word, so a missing argument
 * is reported there once and they hand back a harmless value. A caller can therefore read several
 * arguments in a row and ask failed() once, but must do so before using them.
 */
#include "ScriptCommand.h"

#include "PrintableText.h"


#include <cmath>
#include <limits>

ScriptCommand::ScriptCommand(const QString& line, int lineNumber) : numberOfLine(lineNumber)
{
    QString text = line;
    // A # starts a comment wherever it stands, inside a word too: "open a#b" leaves "open a".
    const int comment = text.indexOf('#');
    if (comment >= 0)
        text.truncate(comment);
    original = text.trimmed();
    // Split by hand: a regular expression does not match in text that is not valid UTF-16, as a
    // line naming a file that is not UTF-8 is (see FilePath).
    QString word;
    for (const QChar c : original) {
        if (!c.isSpace()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    if (!words.isEmpty())
        commandName = words.front();
}

// Only the first reason is kept, since later ones are often just its consequences.
void ScriptCommand::fail(const QString& why)
{
    // Script words may hold anything; the reason is printed to a terminal.
    if (reason.isEmpty())
        reason = PrintableText::of(why);
}

bool ScriptCommand::expectCount(int least, int most)
{
    const int n = argumentCount();
    if (n < least)
        fail(QString("%1 needs at least %2 argument%3").arg(commandName).arg(least).arg(least == 1 ? "" : "s"));
    else if (n > most)
        fail(QString("%1 takes at most %2 argument%3").arg(commandName).arg(most).arg(most == 1 ? "" : "s"));
    // Also false when an earlier access failed, even if the count is right.
    return !failed();
}

QString ScriptCommand::word(int i)
{
    if (i + 1 >= words.size()) {
        fail(QString("%1: argument %2 is missing").arg(commandName).arg(i + 1));
        return QString();
    }
    return words[i + 1];
}

int ScriptCommand::integer(int i)
{
    const QString text = word(i);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!failed() && !ok)
        fail(QString("%1: \"%2\" is not a whole number").arg(commandName, text));
    return ok ? value : 0;
}

float ScriptCommand::number(int i)
{
    const QString text = word(i);
    bool ok = false;
    const double value = text.toDouble(&ok);
    const bool finite = ok && std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
    if (!failed() && !ok)
        fail(QString("%1: \"%2\" is not a number").arg(commandName, text));
    else if (!failed() && !finite)
        fail(QString("%1: \"%2\" is not a finite number").arg(commandName, text));
    return finite ? float(value) : 0.0f;
}

float ScriptCommand::pixel(int i)
{
    const float value = number(i);
    // With no failure so far word(i) has found the argument, so words[i + 1] exists.
    if (!failed() && std::fabs(value) > maxPixel)
        fail(QString("%1: the pixel coordinate %2 lies beyond +-%3").arg(commandName, words[i + 1]).arg(qlonglong(maxPixel)));
    return failed() ? 0.0f : value;
}

int ScriptCommand::steps(int i)
{
    const int value = integer(i);
    if (!failed() && value < 1)
        fail(QString("%1: the number of steps must be at least 1").arg(commandName));
    else if (!failed() && value > maxSteps)
        fail(QString("%1: %2 steps are more than %3").arg(commandName).arg(value).arg(maxSteps));
    // A failed access gives 1, the least valid count, never 0.
    return failed() ? 1 : value;
}

QString ScriptCommand::rest(int i) const
{
    // Skip the command and i arguments in the original text, keeping the blanks inside the rest.
    QString text = original;
    // Runs i + 1 times, once for the command name: for "save my bar.ply ascii", rest(0) is "my
    // bar.ply ascii".
    for (int skipped = 0; skipped <= i && !text.isEmpty(); ++skipped) {
        int start = 0;
        while (start < text.size() && text[start].isSpace())
            ++start;
        int end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        text = text.mid(end);
    }
    return text.trimmed();
}
