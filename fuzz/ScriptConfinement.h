#pragma once

#include <QByteArray>

// What the script harness makes of an input before the runner reads it, line by line as the runner
// splits and decodes it; a line that needs nothing keeps its bytes.
// - File operands (open PATH, save PATH [ascii], screenshot PATH) that could lead out of the
//   script's folder keep only their last path component ("", "." and ".." become "none").
// - Values the runner takes but that would make the input slow become the caps below; values
//   beyond what the runner takes stay, for it to refuse.
// - Lines after mostLines are dropped.
class ScriptConfinement
{
public:
    // neighboursLimit is the largest value the blending neighbours' spin box takes; nOfLines
    // receives the number of lines kept.
    static QByteArray confine(const QByteArray& bytes, int neighboursLimit, int* nOfLines);

    static constexpr int largestViewportSide = 256;
    static constexpr int mostDragSteps = 8;
    static constexpr int mostLines = 64;
    // Each of the deformer's set-ups searches this many neighbours for every one of up to 35^3
    // cells of its blending field.
    static constexpr const char* blendingNeighbours = "numScaleNeighborsSpinBox";
    static constexpr int mostBlendingNeighbours = 4;
};
