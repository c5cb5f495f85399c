#include "ScriptConfinement.h"

#include "FilePath.h"
#include "ScriptCommand.h"

#include <QList>
#include <QStringList>

namespace {

// The file operands the runner resolves against the script's folder: open PATH, save PATH [ascii],
// screenshot PATH. A path that could lead elsewhere keeps only its last component; null when the
// line stays as it is.
QString confinedFileCommand(ScriptCommand& command)
{
    const QString& name = command.name();
    if ((name != "open" && name != "save" && name != "screenshot") || command.argumentCount() < 1)
        return QString();
    QString path = command.rest(0);
    // As the runner reads save's operand: a last word "ascii" is no part of the path.
    const bool ascii = name == "save" && command.argumentCount() > 1 && command.word(command.argumentCount() - 1) == "ascii";
    if (ascii)
        path = path.left(path.size() - 5).trimmed();
    QString file = path.mid(path.lastIndexOf('/') + 1);
    if (file.isEmpty() || file == "." || file == "..")
        file = "none";
    if (file == path)
        return QString();
    return name + ' ' + file + (ascii ? " ascii" : "");
}

// Sizes and counts the runner would take but that would make the input slow; null when none. A value
// above its cap but within what the runner takes becomes the cap; one beyond stays, for the runner
// to refuse. neighboursLimit is the blending neighbours' spin box's maximum.
QString cappedCommand(ScriptCommand& command, int neighboursLimit)
{
    const auto capped = [](int value, int cap, int limit) { return value > cap && value <= limit ? cap : value; };
    QStringList words;
    for (int i = 0; i < command.argumentCount(); ++i)
        words << command.word(i);
    const QString& name = command.name();
    if (name == "viewport" && words.size() == 2) {
        const int width = command.integer(0), height = command.integer(1);
        if (command.failed())
            return QString();
        const int w = capped(width, ScriptConfinement::largestViewportSide, 8192), h = capped(height, ScriptConfinement::largestViewportSide, 8192);
        return w == width && h == height ? QString() : QString("viewport %1 %2").arg(w).arg(h);
    }
    if (name == "set" && words.size() >= 2 && words[0] == ScriptConfinement::blendingNeighbours) {
        const int value = command.integer(1);
        const int v = capped(value, ScriptConfinement::mostBlendingNeighbours, neighboursLimit);
        return command.failed() || v == value ? QString() : QString("set %1 %2").arg(ScriptConfinement::blendingNeighbours).arg(v);
    }
    const int index = name == "drag" && (words.size() == 6 || words.size() == 7)             ? 5
                      : name == "drag-from" && (words.size() == 7 || words.size() == 8) ? 6
                                                                                          : -1;
    if (index < 0)
        return QString();
    const int steps = command.integer(index);
    const int s = capped(steps, ScriptConfinement::mostDragSteps, ScriptCommand::maxSteps);
    if (command.failed() || s == steps)
        return QString();
    words[index] = QString::number(s);
    return name + ' ' + words.join(' ');
}

} // namespace

QByteArray ScriptConfinement::confine(const QByteArray& bytes, int neighboursLimit, int* nOfLines)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() > mostLines)
        lines.resize(mostLines);
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray text = lines[i];
        if (text.endsWith('\r'))
            text.chop(1);
        const QString decoded = FilePath::decode(text);
        ScriptCommand forFiles(decoded, i + 1), forCaps(decoded, i + 1);
        QString rewritten = confinedFileCommand(forFiles);
        if (rewritten.isNull())
            rewritten = cappedCommand(forCaps, neighboursLimit);
        if (!rewritten.isNull())
            lines[i] = FilePath::encode(rewritten);
    }
    *nOfLines = int(lines.size());
    return lines.join('\n');
}
