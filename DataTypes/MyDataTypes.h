#pragma once

namespace MyDataTypes {

// A 4x4 matrix of floats in column-major order: elements 0-2, 4-6 and 8-10 are the images of the
// x, y and z axes, elements 12-14 the translation. It converts to float* so the Mtr... routines take
// it directly, and it is a value type so it can travel in a signal.
struct TransformationMatrix16f
{
    float elements[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    operator float*() { return elements; }
    operator const float*() const { return elements; }

    bool operator==(const TransformationMatrix16f& other) const
    {
        for (int i = 0; i < 16; ++i)
            if (elements[i] != other.elements[i])
                return false;
        return true;
    }
};

} // namespace MyDataTypes
