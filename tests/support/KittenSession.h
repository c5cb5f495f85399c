#pragma once

#include <QStringList>

// The start of the sessions that try the deformer on a real model: the kitten from the data archive
// with its feet fixed (selection 1) and its head the handle (selection 2), the deformer picked with
// dynamic resampling on. Drags start at kittenHead, a point of the head in object space.
inline QStringList kittenDeformerSession()
{
    return {
        "viewport 640 480",
        "open data/points_3/kitten.off",
        "select 1 add box -10 -10 -10 10 -0.25 10",
        "select 2 add box -10 0.3 -10 10 10 10",
        "tool DeformerTool",
        "set dynamicResamplingCheckBox on",
    };
}

inline const char* const kittenHead = "0.047117 0.357531 0.163566";
