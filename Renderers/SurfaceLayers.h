#pragma once

#include "FloatLanes.h"

#include <limits>
#include <vector>

// The depth ranges of the two nearest surfaces at each pixel of a tile, as its splats come in.
//
// The front surface reaches to the nearest depth plus that splat's tolerance (front). A fragment
// further behind the front than its own tolerance belongs to another surface: the nearest of those
// fragments, plus its tolerance, bounds the surface behind (behind). Fragments between the front and
// behind blend into that second surface, which shows where the front's splats do not cover the pixel
// fully (its rims at folds, overlaps and silhouettes). When the front comes nearer by more than two
// tolerances, the surface it held is left behind whole, and its old front bounds the one behind.
//
// Both bounds only come nearer, so fragments beyond behind as it stands never show and are dropped.
// Scalar and lane versions do the same operations, but pixels are walked by one or the other as a
// splat's width decides, so each pixel meets the same ones in every build.
class SurfaceLayers
{
public:
    void reset(std::size_t nOfPixels)
    {
        fronts.assign(nOfPixels, std::numeric_limits<float>::infinity());
        behinds.assign(nOfPixels, std::numeric_limits<float>::infinity());
    }

    // Takes in a fragment at pixel i where inside is true; true when it may show, in either surface.
    // Without a branch, as whether it goes in is hard to guess: the bounds are written back either
    // way, brought nearer or as they were.
    FLOAT_LANES_INLINE bool admit(std::size_t i, bool inside, float depth, float tolerance)
    {
        using namespace FloatLanes;
        Floats front{fronts[i]}, behind{behinds[i]};
        const Ints shows = Ints{-int(inside)} & (Floats{depth} <= behind);
        bringNearer(front, behind, shows, Floats{depth}, Floats{tolerance});
        fronts[i] = front[0], behinds[i] = behind[0];
        return shows[0] != 0;
    }

    // The same for four pixels from i on, where inside is true; the lanes that may show.
    FLOAT_LANES_INLINE FloatLanes::Ints admit(std::size_t i, FloatLanes::Ints inside, FloatLanes::Floats depth,
                                              FloatLanes::Floats tolerance)
    {
        using namespace FloatLanes;
        Floats front = load(fronts.data() + i), behind = load(behinds.data() + i);
        const Ints shows = inside & (depth <= behind);
        if (!anyOf(shows))
            return shows;
        bringNearer(front, behind, shows, depth, tolerance);
        store(fronts.data() + i, front);
        store(behinds.data() + i, behind);
        return shows;
    }

    // Once all fragments are in.
    FLOAT_LANES_INLINE bool isInFront(std::size_t i, float depth) const { return depth <= fronts[i]; }
    FLOAT_LANES_INLINE bool isBehind(std::size_t i, float depth) const
    {
        const float* front = fronts.data() + i;
        const float* behind = behinds.data() + i;
        return (depth > *front) & (depth <= *behind);
    }
    FLOAT_LANES_INLINE FloatLanes::Ints isInFront(std::size_t i, FloatLanes::Floats depth) const
    {
        return depth <= FloatLanes::load(fronts.data() + i);
    }
    FLOAT_LANES_INLINE FloatLanes::Ints isBehind(std::size_t i, FloatLanes::Floats depth) const
    {
        using namespace FloatLanes;
        return (depth > load(fronts.data() + i)) & (depth <= load(behinds.data() + i));
    }

private:
    // The bounds of lanes after the fragments of those that show have come in.
    FLOAT_LANES_INLINE static void bringNearer(FloatLanes::Floats& front, FloatLanes::Floats& behind,
                                               FloatLanes::Ints shows, FloatLanes::Floats depth,
                                               FloatLanes::Floats tolerance)
    {
        using namespace FloatLanes;
        const Floats infinity = splat(std::numeric_limits<float>::infinity());
        const Ints inFront = shows & (depth <= front);
        const Floats candidate = inFront ? depth + tolerance : infinity;
        const Floats nearer = candidate < front ? candidate : front;
        const Floats leftBehind = front - 2.0f * tolerance > nearer ? front : infinity;
        const Ints beyond = shows & ~inFront & (depth - tolerance > front);
        const Floats further = beyond ? depth + tolerance : infinity;
        Floats newBehind = leftBehind < behind ? leftBehind : behind;
        newBehind = further < newBehind ? further : newBehind;
        front = nearer;
        behind = newBehind;
    }

    std::vector<float> fronts, behinds;
};
