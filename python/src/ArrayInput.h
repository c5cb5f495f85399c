#pragma once

#include "Vector3D.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <vector>

// Arrays and numbers handed in from Python, checked before anything changes: a wrong shape, a
// wrong kind of element or a value that is not finite raises ValueError naming the argument and
// what was expected. rows is the number of rows the array must have, or anyRows.
namespace ArrayInput {

constexpr std::size_t anyRows = ~std::size_t(0);

// N x 3 floats (float32 as they are, other float types rounded to float32), all finite.
std::vector<Vector3D> vectors(const pybind11::handle& values, const char* name, std::size_t rows);
// N x 2 x 3 floats: the two tangent axes of each surfel, all finite.
std::vector<Vector3D> axisPairs(const pybind11::handle& values, const char* name, std::size_t rows);
// N x 3 whole numbers from 0 to 255, red green blue: opaque colours.
std::vector<QRgb> colours(const pybind11::handle& values, const char* name, std::size_t rows);
// N whole numbers from 0 to 2^32 - 1.
std::vector<std::uint32_t> flags(const pybind11::handle& values, const char* name, std::size_t rows);
// N booleans.
std::vector<bool> mask(const pybind11::handle& values, const char* name, std::size_t rows);
// Three finite numbers.
Vector3D point(const pybind11::handle& value, const char* name);
// One finite number.
float number(const pybind11::handle& value, const char* name);

} // namespace ArrayInput
