#pragma once

#include <QString>
#include <QStringList>

// One line of a scripted session, split into words, with checked access to its arguments. A failed
// access records the reason; the runner reports it with the line number.
class ScriptCommand
{
public:
    ScriptCommand(const QString& line, int lineNumber);

    bool isEmpty() const { return words.isEmpty(); }
    const QString& name() const { return commandName; }
    int lineNumber() const { return numberOfLine; }
    int argumentCount() const { return int(words.size()) - 1; }

    // Argument i (from 0, after the command name).
    QString word(int i);
    int integer(int i);
    // A finite number.
    float number(int i);
    // A pixel coordinate: a number within +-maxPixel, so that no event position can overflow.
    float pixel(int i);
    // How many moves a drag takes: 1 to maxSteps.
    int steps(int i);

    static constexpr float maxPixel = 1e6f;
    static constexpr int maxSteps = 100000;
    // The rest of the line from argument i on, as typed.
    QString rest(int i) const;

    bool expectCount(int least, int most);
    bool failed() const { return !reason.isEmpty(); }
    const QString& failure() const { return reason; }
    void fail(const QString& why);

private:
    QString original;
    QStringList words;
    QString commandName;
    int numberOfLine;
    QString reason;
};
