#pragma once

#include "BlendingField.h"
#include "DeformerEngine.h"

#include <pybind11/pybind11.h>

#include <QRgb>

#include <optional>

// The deformer form's settings that a program without a window gives: the same names as the
// form's controls mean, the same defaults and the same ranges. What only shapes mouse drags on
// the form (continuous or discrete steps, translation and rotation boxes, the angle per 100
// pixels, the rotation axes) a program states itself in each step.
struct DeformerSettings
{
    // Blending page: "Num. of Neighbors for Blending" and the blending function.
    unsigned int neighbours = 50;
    BlendingFunction blending = SMOOTH;
    // Deformation page: "Dyn. Resampling" splits stretched surfels after each step and keeps the
    // original samples, for colour interpolation.
    bool dynamicResampling = false;
    // Display page: "Color Splitted Surfels:" and its red, green and blue.
    bool colourSplitSurfels = false;
    QRgb splitColour = 0xffff0000u;
    // Fairing page.
    DeformerEngine::FairingSettings fairing{0.1f, 1, 1.0f, 8};
    // Interpolation page.
    unsigned int interpolationNeighbours = 8;

    // The keyword arguments of surfel_studio.Deformer; ValueError names an unknown one or one out
    // of its range.
    static DeformerSettings fromKeywords(const pybind11::kwargs& keywords);
    // Fairing with some settings replaced (iterations, timestep, damping, neighbours).
    DeformerEngine::FairingSettings fairingWith(const pybind11::kwargs& keywords) const;
    unsigned int interpolationNeighboursWith(const pybind11::kwargs& keywords) const;
    // The colour both halves of a split take, or null.
    const QRgb* splitColourIfAny() const { return colourSplitSurfels ? &splitColour : nullptr; }
};
