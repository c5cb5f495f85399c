// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "SurfelArrays.h"

#include "ArrayInput.h"
#include "Scene.h"
#include "SceneLock.h"
#include "SurfelObject.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace py = pybind11;

namespace {

using SurfelArrays::Attribute;

// Neighbouring rows of a view lie one whole surfel apart, not one value apart.
constexpr py::ssize_t stride = sizeof(SurfelInterface);

// Where the colour and the flags lie in a surfel: right after the twelve floats of its geometry,
// which is what the probe checks, once; if they ever lie elsewhere they come as copies.
constexpr std::size_t colourOffset = 12 * sizeof(float);
// With 4-byte floats the colour starts at byte 48 and the flags at byte 52.
constexpr std::size_t flagsOffset = colourOffset + sizeof(QRgb);

bool colourAndFlagsWhereExpected()
{
    // A static local, so the probe is built and compared on the first call only, and C++ makes
    // that initialisation safe between threads.
    static const bool expected = [] {
        // The four bytes within each of the two last values differ from one another, so a field
        // shifted by a byte or more would not compare equal by accident.
        const SurfelInterface probe(Vector3D(1, 2, 3), Vector3D(0, 0, 1), Vector3D(1, 0, 0), Vector3D(0, 1, 0),
                                    0x11223344u, 0xa5c3e187u);
        QRgb colour;
        std::uint32_t flags;
        // memcpy reads the raw bytes without breaking the aliasing rules, as a cast pointer might.
        std::memcpy(&colour, reinterpret_cast<const char*>(&probe) + colourOffset, sizeof colour);
        std::memcpy(&flags, reinterpret_cast<const char*>(&probe) + flagsOffset, sizeof flags);
        // Byte order matters as well, because the colour view addresses single bytes of the QRgb.
        return std::endian::native == std::endian::little && colour == probe.getDiffuseColor()
               && flags == probe.getFlags();
    }();
    return expected;
}

// Passing owner as the array's base makes NumPy use the surfels' memory instead of copying it, and
// keeps the Python object alive as long as the array. The caller must make sure that n is above 0
// and that the surfels are contiguous.
py::array view(const py::object& owner, SurfelInterface* surfels, std::size_t n, Attribute attribute)
{
    const auto rows = py::ssize_t(n);
    char* first = reinterpret_cast<char*>(surfels);
    // The first surfel's twelve floats: 0 to 2 are the position, 3 to 5 the normal, 6 to 8 the
    // first axis and 9 to 11 the second.
    float* geometry = surfels->getGeometry();
    switch (attribute) {
    case Attribute::positions:
        return py::array(py::dtype::of<float>(), {rows, py::ssize_t(3)}, {stride, py::ssize_t(sizeof(float))}, geometry, owner);
    case Attribute::normals:
        return py::array(py::dtype::of<float>(), {rows, py::ssize_t(3)}, {stride, py::ssize_t(sizeof(float))}, geometry + 3,
                         owner);
    case Attribute::axes:
        // Element [i][j][k] lies i surfels, j times 12 bytes and k times 4 bytes further on. The z
        // of the second axis is 12 + 8 = 20 bytes past float 6, which is float 11, the last one.
        return py::array(py::dtype::of<float>(), {rows, py::ssize_t(2), py::ssize_t(3)},
                         {stride, py::ssize_t(3 * sizeof(float)), py::ssize_t(sizeof(float))}, geometry + 6, owner);
    case Attribute::colours:
        // 0xAARRGGBB lies as B, G, R, A: red first means walking back from the third byte.
        return py::array(py::dtype::of<std::uint8_t>(), {rows, py::ssize_t(3)}, {stride, py::ssize_t(-1)},
                         first + colourOffset + 2, owner);
    case Attribute::flags:
        return py::array(py::dtype::of<std::uint32_t>(), {rows}, {stride}, first + flagsOffset, owner);
    }
    return py::array();
}

template <class T, class Fill>
py::array readOnlyCopy(std::vector<py::ssize_t> shape, const SurfelObject& object, Fill fill)
{
    // The array is allocated and its pointer taken before the lock, because both need the GIL. The
    // loop below touches only raw memory.
    py::array_t<T> copy(shape);
    T* out = copy.mutable_data();
    {
        SceneLock lock;
        // fill writes one surfel's values and returns the place for the next, so the same loop
        // serves two, three or one dimensions.
        for (const SurfelInterface& s : object.getSurfels())
            out = fill(s, out);
    }
    // Writing into a copy would change nothing: NumPy says so instead of losing the write.
    copy.attr("setflags")(py::arg("write") = false);
    return copy;
}

float* putVector(const Vector3D& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    // Returning the position after the vector lets calls be nested, as the axes do.
    return out + 3;
}

py::array copy(const SurfelObject& object, Attribute attribute)
{
    const auto rows = py::ssize_t(object.getNofSurfels());
    switch (attribute) {
    case Attribute::positions:
        return readOnlyCopy<float>({rows, 3}, object, [](const SurfelInterface& s, float* out) {
            return putVector(s.getPosition(), out);
        });
    case Attribute::normals:
        return readOnlyCopy<float>({rows, 3}, object, [](const SurfelInterface& s, float* out) {
            return putVector(s.getNormal(), out);
        });
    case Attribute::axes:
        return readOnlyCopy<float>({rows, 2, 3}, object, [](const SurfelInterface& s, float* out) {
            // The inner call runs first and writes the first axis to out[0] to out[2]; the outer
            // one puts the second at out[3] to out[5].
            return putVector(s.getTangentAxisTwo(), putVector(s.getTangentAxisOne(), out));
        });
    case Attribute::colours:
        return readOnlyCopy<std::uint8_t>({rows, 3}, object, [](const SurfelInterface& s, std::uint8_t* out) {
            // Taken apart by value rather than by byte, so this also works where the layout test
            // rules out a colour view.
            const QRgb c = s.getDiffuseColor();
            out[0] = std::uint8_t(qRed(c));
            out[1] = std::uint8_t(qGreen(c));
            out[2] = std::uint8_t(qBlue(c));
            return out + 3;
        });
    case Attribute::flags:
        return readOnlyCopy<std::uint32_t>({rows}, object, [](const SurfelInterface& s, std::uint32_t* out) {
            *out = s.getFlags();
            return out + 1;
        });
    }
    return py::array();
}

// The same names as the attributes in bindObjects, handed to ArrayInput along with the values.
const char* nameOf(Attribute attribute)
{
    switch (attribute) {
    case Attribute::positions: return "positions";
    case Attribute::normals: return "normals";
    case Attribute::axes: return "axes";
    case Attribute::colours: return "colours";
    case Attribute::flags: return "flags";
    }
    return "";
}

// Calls put(surfel, i) for every surfel in order, under the lock, and tells the scene.
template <class Put>
void writeAll(SurfelObject& object, bool geometry, Put put)
{
    // Taken after set has converted the values, so put must work on C++ data only: the GIL is not
    // held while it runs.
    SceneLock lock(object.getObject());
    std::size_t i = 0;
    object.getSurfels().forEachSurfel([&](SurfelInterface& s) { put(s, i++); });
    Scene::getInstance()->emitObjectModifiedSignal(geometry);
}

} // namespace

namespace SurfelArrays {

bool givesViews(const SurfelObject& object, Attribute attribute)
{
    // Only these two rely on the probed offsets; the geometry is reached through getGeometry().
    if ((attribute == Attribute::colours || attribute == Attribute::flags) && !colourAndFlagsWhereExpected())
        return false;
    // An empty object gets a copy, since view() needs a first surfel to take its geometry from.
    return object.getNofSurfels() > 0 && object.getContiguousSurfels() != nullptr;
}

// Decides afresh on each access, so the same attribute can be a view at one time and a copy at
// another, as the surfels' storage changes.
py::array get(const py::object& owner, Attribute attribute)
{
    const SurfelObject& object = owner.cast<const SurfelObject&>();
    if (givesViews(object, attribute))
        return view(owner, object.getContiguousSurfels(), object.getNofSurfels(), attribute);
    return copy(object, attribute);
}

// Each case first turns the whole input into a vector and only then writes. Input that is refused
// therefore leaves every surfel as it was, and values that are themselves a view into these
// surfels, such as a reversed one, are read completely before the first write.
void set(SurfelObject& object, Attribute attribute, const py::handle& values)
{
    const std::size_t n = object.getNofSurfels();
    const char* name = nameOf(attribute);
    switch (attribute) {
    case Attribute::positions: {
        const std::vector<Vector3D> v = ArrayInput::vectors(values, name, n);
        writeAll(object, true, [&](SurfelInterface& s, std::size_t i) { s.setPosition(v[i]); });
        break;
    }
    case Attribute::normals: {
        const std::vector<Vector3D> v = ArrayInput::vectors(values, name, n);
        writeAll(object, true, [&](SurfelInterface& s, std::size_t i) { s.setNormal(v[i]); });
        break;
    }
    case Attribute::axes: {
        // A flat list with two vectors for each surfel: surfel 3 takes v[6] and v[7].
        const std::vector<Vector3D> v = ArrayInput::axisPairs(values, name, n);
        writeAll(object, true, [&](SurfelInterface& s, std::size_t i) { s.setTangentAxes(v[2 * i], v[2 * i + 1]); });
        break;
    }
    case Attribute::colours: {
        const std::vector<QRgb> v = ArrayInput::colours(values, name, n);
        // Colours and flags pass false, as they leave the geometry alone.
        writeAll(object, false, [&](SurfelInterface& s, std::size_t i) { s.setDiffuseColor(v[i]); });
        break;
    }
    case Attribute::flags: {
        const std::vector<std::uint32_t> v = ArrayInput::flags(values, name, n);
        writeAll(object, false, [&](SurfelInterface& s, std::size_t i) { s.setFlags(v[i]); });
        break;
    }
    }
}

} // namespace SurfelArrays
