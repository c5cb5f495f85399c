#include "ScriptCommand.h"

#include <QRegularExpression>

#include <cmath>

ScriptCommand::ScriptCommand(const QString& line, int lineNumber) : numberOfLine(lineNumber)
{
    QString text = line;
    const int comment = text.indexOf('#');
    if (comment >= 0)
        text.truncate(comment);
    original = text.trimmed();
    static const QRegularExpression blanks("\\s+");
    words = original.split(blanks, Qt::SkipEmptyParts);
    if (!words.isEmpty())
        commandName = words.front();
}

void ScriptCommand::fail(const QString& why)
{
    if (reason.isEmpty())
        reason = why;
}

bool ScriptCommand::expectCount(int least, int most)
{
    const int n = argumentCount();
    if (n < least)
        fail(QString("%1 needs at least %2 argument%3").arg(commandName).arg(least).arg(least == 1 ? "" : "s"));
    else if (n > most)
        fail(QString("%1 takes at most %2 argument%3").arg(commandName).arg(most).arg(most == 1 ? "" : "s"));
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
    const float value = text.toFloat(&ok);
    if (!failed() && (!ok || !std::isfinite(value)))
        fail(QString("%1: \"%2\" is not a number").arg(commandName, text));
    return ok && std::isfinite(value) ? value : 0.0f;
}

QString ScriptCommand::rest(int i) const
{
    // Skip the command and i arguments in the original text, keeping the blanks inside the rest.
    QString text = original;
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
