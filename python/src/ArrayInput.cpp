// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "ArrayInput.h"

#include <QColor>

#include <cmath>
#include <string>

namespace py = pybind11;

namespace {

// Words for an error message: a shape of (4, 3) gives "an array of 4 x 3", and an array without
// dimensions gives "a single value".
std::string shapeText(const py::array& array)
{
    if (array.ndim() == 0)
        return "a single value";
    std::string text;
    for (py::ssize_t d = 0; d < array.ndim(); ++d)
        text += (d ? " x " : "") + std::to_string(array.shape(d));
    return "an array of " + text;
}

std::string expectedRows(std::size_t rows)
{
    return rows == ArrayInput::anyRows ? std::string("N") : std::to_string(rows);
}

// None is refused first because NumPy would wrap it in an array without dimensions. ensure()
// returns a null array instead of throwing when the conversion fails, hence the second test.
py::array asArray(const py::handle& values, const char* name)
{
    if (values.is_none())
        throw py::value_error(std::string(name) + " must be an array, not None");
    py::array array = py::array::ensure(values);
    if (!array)
        throw py::value_error(std::string(name) + " must be an array");
    return array;
}

// Checks the shape (rows x trailing...) and that the elements are of one of the kinds.
py::array checked(const py::handle& values, const char* name, std::size_t rows, const std::vector<py::ssize_t>& trailing,
                  const char* kinds, const char* kindText)
{
    py::array array = asArray(values, name);
    // NumPy turns a string into an array without dimensions, which the shape message below would
    // call "a single value".
    if (array.ndim() == 0 && py::isinstance<py::str>(values))
        throw py::value_error(std::string(name) + " must be an array, not a string");
    // The number of dimensions is compared first, and && stops there if it differs, so shape() is
    // not asked about a dimension the array lacks. The loop below relies on the same stop.
    bool shapeFits = array.ndim() == py::ssize_t(1 + trailing.size())
                     && (rows == ArrayInput::anyRows || array.shape(0) == py::ssize_t(rows));
    for (std::size_t d = 0; shapeFits && d < trailing.size(); ++d)
        shapeFits = array.shape(py::ssize_t(d + 1)) == trailing[d];
    if (!shapeFits) {
        std::string expected = expectedRows(rows);
        for (py::ssize_t t : trailing)
            expected += " x " + std::to_string(t);
        throw py::value_error(std::string(name) + " must be an array of " + expected + (trailing.empty() ? " values" : "")
                              + ", not " + shapeText(array));
    }
    // The kind is NumPy's letter for the element type: f for floats, i and u for signed and
    // unsigned integers, b for booleans. Nothing is converted to fit, so a list of Python ints is
    // refused where floats are wanted.
    const char kind = array.dtype().kind();
    if (std::string(kinds).find(kind) == std::string::npos)
        throw py::value_error(std::string(name) + " must hold " + kindText + ", not "
                              + py::str(array.dtype()).cast<std::string>());
    return array;
}

// Reads count vectors of three floats each, so the caller must have checked that the array holds 3
// * count elements. The c_style conversion packs them in row order, which makes the pointer steps
// right for sliced or transposed arrays too.
std::vector<Vector3D> finiteVectors(const py::array& array, const char* name, std::size_t count)
{
    const auto floats = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(array);
    const float* data = floats.data();
    std::vector<Vector3D> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float* v = data + 3 * i;
        // Tested after the rounding to float32, so a double such as 1e39 is caught as infinite.
        // With three dimensions there are two vectors to a row: vector 5 is reported as row 2.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            throw py::value_error(std::string(name) + ": the value at row " + std::to_string(i / (array.ndim() == 3 ? 2 : 1))
                                  + " is NaN or infinite (or too large for float32)");
        result[i] = Vector3D(v[0], v[1], v[2]);
    }
    return result;
}

// Flattens the array in row order, whatever its shape. The range is checked on the wide type
// before narrowing to T; otherwise 256 would wrap to 0 as an unsigned char.
template <class T>
std::vector<T> wholeNumbers(const py::array& array, const char* name, long long maximum)
{
    const auto numbers = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(array);
    std::vector<T> result(std::size_t(numbers.size()));
    const long long* data = numbers.data();
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (data[i] < 0 || data[i] > maximum)
            throw py::value_error(std::string(name) + " must lie from 0 to " + std::to_string(maximum) + ", not "
                                  + std::to_string(data[i]));
        result[i] = T(data[i]);
    }
    return result;
}

} // namespace

namespace ArrayInput {

std::vector<Vector3D> vectors(const py::handle& values, const char* name, std::size_t rows)
{
    const py::array array = checked(values, name, rows, {3}, "f", "floats");
    // The count comes from the array and not from rows, which may be anyRows.
    return finiteVectors(array, name, std::size_t(array.shape(0)));
}

// The axes of row i end up at 2 * i and 2 * i + 1 of the result.
std::vector<Vector3D> axisPairs(const py::handle& values, const char* name, std::size_t rows)
{
    const py::array array = checked(values, name, rows, {2, 3}, "f", "floats");
    return finiteVectors(array, name, 2 * std::size_t(array.shape(0)));
}

std::vector<QRgb> colours(const py::handle& values, const char* name, std::size_t rows)
{
    const py::array array = checked(values, name, rows, {3}, "ui", "whole numbers (uint8)");
    // An unsigned 64-bit value beyond long long's range arrives negative, and is refused as such.
    const std::vector<unsigned char> channels = wholeNumbers<unsigned char>(array, name, 255);
    std::vector<QRgb> result(channels.size() / 3);
    // The checked shape makes the number of channels a multiple of 3; row 2 takes channels 6, 7
    // and 8.
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = qRgb(channels[3 * i], channels[3 * i + 1], channels[3 * i + 2]);
    return result;
}

std::vector<std::uint32_t> flags(const py::handle& values, const char* name, std::size_t rows)
{
    const py::array array = checked(values, name, rows, {}, "ui", "whole numbers (uint32)");
    // The bound is a long long, so the largest 32-bit value is compared without wrapping.
    return wholeNumbers<std::uint32_t>(array, name, 0xffffffffll);
}

// Takes the boolean type only, so a list of row indices or of 0s and 1s is refused rather than
// read as truth values.
std::vector<bool> mask(const py::handle& values, const char* name, std::size_t rows)
{
    const py::array array = checked(values, name, rows, {}, "b", "booleans");
    const auto booleans = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(array);
    return std::vector<bool>(booleans.data(), booleans.data() + booleans.size());
}

Vector3D point(const py::handle& value, const char* name)
{
    // Unlike vectors(), this converts the elements, so whole numbers will do. A string is swapped
    // for an empty array, which the length test below turns away.
    const py::array array = py::isinstance<py::str>(value)
                                ? py::array()
                                : py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    if (!array || array.ndim() != 1 || array.shape(0) != 3)
        throw py::value_error(std::string(name) + " must be three numbers (x, y, z)");
    const double* v = static_cast<const double*>(array.data());
    // The test is on the float that will be stored: 1e39 is finite as a double but not as a
    // float32.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(float(v[i])))
            throw py::value_error(std::string(name) + " must be finite");
    return Vector3D(float(v[0]), float(v[1]), float(v[2]));
}

// Accepts whatever offers __float__, NumPy scalars included. A bool is an int in Python, so True
// passes as 1; a string has no __float__ and is refused.
float number(const py::handle& value, const char* name)
{
    if (!py::isinstance<py::int_>(value) && !py::isinstance<py::float_>(value) && !py::hasattr(value, "__float__"))
        throw py::value_error(std::string(name) + " must be a number");
    const float f = float(value.cast<double>());
    if (!std::isfinite(f))
        throw py::value_error(std::string(name) + " must be finite");
    return f;
}

} // namespace ArrayInput
