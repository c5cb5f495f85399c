#pragma once

#include "PointSet.h"
#include "SurfelInterface.h"

#include <charconv>

// How every writer spells what it writes, so that reading any of its files gives the same floats.
struct WrittenValues
{
    // The normal as written: unit length, as every reader expects.
    static Vector3D unitNormalOf(const SurfelInterface& s)
    {
        Vector3D normal = s.getNormal();
        if (!PointSet::isUnit(normal))
            PointSet::makeUnit(normal);
        return normal;
    }

    // The shortest text that reads back to the same value, and a blank; p must have 32 bytes of room.
    template <class T>
    static void appendNumber(char*& p, T value)
    {
        p = std::to_chars(p, p + 32, value).ptr;
        *p++ = ' ';
    }
};
