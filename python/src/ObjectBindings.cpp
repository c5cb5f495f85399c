// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "ObjectBindings.h"

#include "ArrayInput.h"
#include "ProgressCallback.h"
#include "SceneLock.h"
#include "SurfelArrays.h"
#include "SurfelObject.h"

#include <pybind11/numpy.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <string>

namespace py = pybind11;

using SurfelArrays::Attribute;

// Calls into Python, so it needs the GIL: openFile and save both convert their path before they
// take a SceneLock.
QString pathArgument(const py::handle& path)
{
    // fsencode raises TypeError for anything that is not str, bytes or os.PathLike; that exception
    // passes through to the Python caller.
    const py::object name = py::module_::import("os").attr("fsencode")(path);
    return QFile::decodeName(QByteArray::fromStdString(name.cast<std::string>()));
}

std::uint32_t selectionFlag(const py::handle& flag)
{
    // Python's bool is a subclass of int, so without the second test True would pass as selection
    // 1.
    if (py::isinstance<py::int_>(flag) && !py::isinstance<py::bool_>(flag)) {
        const long long f = flag.cast<long long>();
        // One bit at a time: 3 would mean selections 1 and 2 together and is refused, as is 0.
        if (f == 1 || f == 2 || f == 4)
            return std::uint32_t(f);
    }
    throw py::value_error("flag must be 1, 2 or 4 (the three selections), not " + py::repr(flag).cast<std::string>());
}

[[noreturn]] void raiseCancelled(const QString& message)
{
    // Looked up at the time of the call, so the module must already have its Cancelled attribute
    // when a pass is stopped.
    const py::object cancelled = py::module_::import("surfel_studio").attr("Cancelled");
    PyErr_SetString(cancelled.ptr(), message.toStdString().c_str());
    // error_already_set picks up the Python error set on the line before, and pybind11 hands it
    // back to the interpreter. This needs the GIL, so callers raise only after their SceneLock
    // block has ended.
    throw py::error_already_set();
}

[[noreturn]] void raiseOSError(const QString& message)
{
    PyErr_SetString(PyExc_OSError, message.toStdString().c_str());
    throw py::error_already_set();
}

void warnAll(const QStringList& warnings)
{
    for (const QString& warning : warnings)
        PyErr_WarnEx(PyExc_UserWarning, warning.toStdString().c_str(), 2);
}

namespace {

// Arguments are converted while the GIL is held, the file is read under the scene lock without it,
// and the outcome is turned into a Python result or exception once the GIL is back. The error, the
// warnings and the object are declared outside the locked block so that they outlive it.
py::object openFile(const py::object& path, const py::object& progress)
{
    const QString name = pathArgument(path);
    ProgressCallback callback(progress);
    QString error;
    QStringList warnings;
    std::unique_ptr<SurfelObject> object;
    {
        // No active object is given, because the object does not exist until the read has
        // finished. The closing brace gives the GIL back, which every Python call below relies on.
        SceneLock lock;
        object = SurfelObject::open(name, callback.function(), error, warnings);
    }
    // Comes before the tests below: a callable that raised also counts as stopped(), so its own
    // exception would otherwise be replaced by Cancelled. It applies even if open() still returned
    // an object, which is then dropped.
    callback.rethrowIfFailed();
    if (!object) {
        // A null object has two causes: the callable returned False, which gives Cancelled, or the
        // read itself failed, which gives OSError.
        if (callback.stopped())
            raiseCancelled(error);
        raiseOSError(error);
    }
    // Reached only for a successful load; after a failure the collected warnings are dropped and
    // the exception alone tells what happened.
    warnAll(warnings);
    // Ownership moves from the unique_ptr to the new Python object, which deletes the SurfelObject
    // when it goes.
    return py::cast(std::move(object));
}

py::object fromPoints(const py::object& positions, const py::object& normals, const py::object& colours)
{
    // The positions set the number of rows; the normals and colours below must then match it.
    std::vector<Vector3D> points = ArrayInput::vectors(positions, "positions", ArrayInput::anyRows);
    if (points.empty())
        throw py::value_error("positions hold no points: an object needs at least one");
    // Taken here because points is moved from further down and its size could not be relied on
    // after that.
    const std::size_t n = points.size();
    // An empty vector stands for normals that were not given. It cannot be confused with given
    // ones, since n is at least 1 here.
    std::vector<Vector3D> givenNormals = normals.is_none() ? std::vector<Vector3D>() : ArrayInput::vectors(normals, "normals", n);
    const std::vector<QRgb> givenColours = colours.is_none() ? std::vector<QRgb>() : ArrayInput::colours(colours, "colours", n);
    QStringList warnings;
    std::unique_ptr<SurfelObject> object;
    {
        SceneLock lock;
        // The inputs are C++ copies by now, so this can run without the GIL and without touching
        // the caller's arrays.
        object = SurfelObject::fromPoints(std::move(points), std::move(givenNormals), givenColours, warnings);
    }
    warnAll(warnings);
    return py::cast(std::move(object));
}

void save(SurfelObject& object, const py::object& path, bool ascii)
{
    const QString name = pathArgument(path);
    QString error;
    bool saved = false;
    {
        // Makes this object the active one for the save and releases the GIL while the file is
        // written. The result is kept in saved, so that raiseOSError runs after the block, with
        // the GIL held again.
        SceneLock lock(object.getObject());
        saved = object.save(name, ascii, error);
    }
    if (!saved)
        raiseOSError(error);
}

// Each branch follows the same order: check and convert the Python arguments with the GIL held,
// then take the lock, then select. A bad argument therefore raises before any flag has changed.
std::size_t selectSurfels(SurfelObject& object, const py::object& flagArgument, const py::object& box, const py::object& sphere,
                   const py::object& mask, bool remove)
{
    const std::uint32_t flag = selectionFlag(flagArgument);
    // Counts the regions given: box and mask together make 2 and are refused, one alone picks its
    // branch, and 0 falls through to selectAll at the end.
    const int regions = int(!box.is_none()) + int(!sphere.is_none()) + int(!mask.is_none());
    if (regions > 1)
        throw py::value_error("select takes one of box, sphere and mask, or none of them for every surfel");
    const bool on = !remove;
    if (!box.is_none()) {
        // Something that is no sequence becomes a null handle. The test below checks for that
        // first, so py::len never runs on a null handle.
        const py::sequence corners = py::isinstance<py::sequence>(box) ? box.cast<py::sequence>() : py::sequence();
        if (!corners || py::len(corners) != 2)
            throw py::value_error("box must be two corners ((x0, y0, z0), (x1, y1, z1))");
        const Vector3D c0 = ArrayInput::point(corners[0], "box's first corner");
        const Vector3D c1 = ArrayInput::point(corners[1], "box's second corner");
        // Taken only after both corners are plain vectors, because the lock lets go of the GIL.
        // The count is worked out before the lock is released on return.
        SceneLock lock(object.getObject());
        return object.selectInBox(flag, c0, c1, on);
    }
    if (!sphere.is_none()) {
        const py::sequence parts = py::isinstance<py::sequence>(sphere) ? sphere.cast<py::sequence>() : py::sequence();
        if (!parts || py::len(parts) != 2)
            throw py::value_error("sphere must be a centre and a radius ((x, y, z), r)");
        const Vector3D centre = ArrayInput::point(parts[0], "sphere's centre");
        const float radius = ArrayInput::number(parts[1], "sphere's radius");
        // A radius of 0 is accepted; only values below it are refused.
        if (radius < 0.0f)
            throw py::value_error("sphere's radius must not be negative");
        SceneLock lock(object.getObject());
        return object.selectInSphere(flag, centre, radius, on);
    }
    if (!mask.is_none()) {
        // The mask needs one entry for each surfel. It is copied into a C++ vector here, since a
        // Python array must not be read once the GIL has gone.
        const std::vector<bool> chosen = ArrayInput::mask(mask, "mask", object.getNofSurfels());
        SceneLock lock(object.getObject());
        return object.selectByMask(flag, chosen, on);
    }
    // Reached only when box, sphere and mask are all None.
    SceneLock lock(object.getObject());
    return object.selectAll(flag, on);
}

std::size_t selectionSize(SurfelObject& object, const py::object& flagArgument)
{
    const std::uint32_t flag = selectionFlag(flagArgument);
    // Counting takes the lock as well, so it waits for a pass running on another thread instead of
    // reading flags in the middle of a change.
    SceneLock lock(object.getObject());
    return object.getSelectionSize(flag);
}

// Begins with a space because bindArray joins it directly to each attribute's own sentence.
const char* const arraysText =
    " While the object's surfels lie in one block (at most 4096 surfels, none removed), a writable view "
    "into the surfels, without a copy: writing to it changes the object. Otherwise a read-only copy; "
    "assign a whole array to write it back. Either shows the surfels as they were when it was taken.";

void bindArray(py::class_<SurfelObject>& objects, const char* name, Attribute attribute, const std::string& what)
{
    // A named string, so that the pointer from c_str() stays valid throughout the def_property
    // call.
    const std::string doc = what + arraysText;
    objects.def_property(
        name, [attribute](py::object self) { return SurfelArrays::get(self, attribute); },
        [attribute](SurfelObject& self, py::object values) { SurfelArrays::set(self, attribute, values); }, doc.c_str());
}

} // namespace

void bindObjects(py::module_& module)
{
    // This registration is what lets py::cast in openFile and fromPoints turn a SurfelObject into
    // a Python object.
    py::class_<SurfelObject> objects(module, "Object",
                                     "An object of surfels, as the editor holds it: made by open() or from_points().");
    bindArray(objects, "positions", Attribute::positions, "N x 3 float32: the surfels' centres.");
    bindArray(objects, "normals", Attribute::normals, "N x 3 float32: the surfels' unit normals.");
    bindArray(objects, "axes", Attribute::axes, "N x 2 x 3 float32: the two tangent axes (the ellipse's half axes).");
    bindArray(objects, "colours", Attribute::colours, "N x 3 uint8: red, green and blue.");
    bindArray(objects, "flags", Attribute::flags, "N uint32: the flag bits; 1, 2 and 4 are the three selections.");
    objects.def_property_readonly(
        "arrays_are_views", [](const SurfelObject& self) { return SurfelArrays::givesViews(self, Attribute::positions); },
        "True while the array attributes are views into the surfels, False while they are copies.");
    objects.def("__len__", &SurfelObject::getNofSurfels);
    // toStdString gives UTF-8, which pybind11 decodes into a Python str.
    objects.def_property_readonly("name", [](const SurfelObject& self) { return self.getObject()->getName().toStdString(); });
    objects.def_property_readonly("file_name",
                                  [](const SurfelObject& self) { return self.getObject()->getFileName().toStdString(); },
                                  "The file it was read from or last saved to; empty for one from from_points().");
    objects.def("save", &save, py::arg("path"), py::arg("ascii") = false,
                "Writes the surfels in the format the extension names (.ply, binary unless ascii; .xyz, .xyzn, .pwn, "
                ".off, .obj), the same bytes as the editor's Save. Raises OSError with the editor's message.");
    // Everything after kw_only must be named: select(1, box=b) works, while select(1, b) raises
    // TypeError. That keeps a box from being taken for a sphere or a mask.
    objects.def("select", &selectSurfels, py::arg("flag"), py::kw_only(), py::arg("box") = py::none(),
                py::arg("sphere") = py::none(), py::arg("mask") = py::none(), py::arg("remove") = false,
                "Adds to selection flag (1, 2 or 4) the surfels inside box=((x0, y0, z0), (x1, y1, z1)), inside "
                "sphere=((x, y, z), r), where mask (N booleans) is True, or all of them; remove=True takes them out "
                "instead. Object space, as the script's select command. Returns how many surfels changed.");
    objects.def("selection_size", &selectionSize, py::arg("flag"), "How many surfels carry flag (1, 2 or 4).");

    module.def("open", &openFile, py::arg("path"), py::arg("progress") = py::none(),
               "Reads a file as the editor opens it (PLY, OFF, XYZ / XYZN / PWN, OBJ, PCD, LAS), estimating missing "
               "normals and splat sizes the same way. progress(done, total) is called between the stages; returning "
               "False stops the load (Cancelled). A missing, unreadable or damaged file raises OSError with the "
               "editor's message and loads nothing; what the reader skipped or replaced comes as warnings.");
    module.def("from_points", &fromPoints, py::arg("positions"), py::arg("normals") = py::none(),
               py::arg("colours") = py::none(),
               "An object from N x 3 float positions, with optional N x 3 normals and N x 3 uint8 colours; what is "
               "missing is estimated as for a file that lacks it (normals, then splat sizes; white).");
}
