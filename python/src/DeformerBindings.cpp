// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "DeformerBindings.h"

#include "ArrayInput.h"
#include "HandleFrame.h"
#include "ObjectBindings.h"
#include "ProgressCallback.h"
#include "SceneLock.h"
#include "ScriptDeformer.h"
#include "SurfelObject.h"

#include <memory>
#include <string>

namespace py = pybind11;

namespace {

// Builds the deformer behind Python's constructor. The keywords are read first, so a bad one
// raises before the object is locked or the set-up begins. If the set-up fails, the unique_ptr
// frees the half-built deformer as the exception leaves.
std::unique_ptr<ScriptDeformer> makeDeformer(SurfelObject& object, const py::object& progress, const py::kwargs& form)
{
    const DeformerSettings settings = DeformerSettings::fromKeywords(form);
    ProgressCallback callback(progress);
    auto deformer = std::make_unique<ScriptDeformer>(object, settings);
    QString error;
    bool ready = false;
    {
        // The inner block confines the lock to the set-up: it is released before any exception is
        // raised below. The other long operations here follow the same pattern.
        SceneLock lock(object.getObject());
        ready = deformer->setUp(callback.function(), error);
    }
    // Comes before the result is looked at, so an exception kept from the progress callback
    // reaches the caller instead of a message about cancelling or failing.
    callback.rethrowIfFailed();
    // Two kinds of failure share the error text: a stop asked for through the callback is reported
    // as a cancellation, anything else as a ValueError.
    if (!ready) {
        if (callback.stopped())
            raiseCancelled(error);
        throw py::value_error(error.toStdString());
    }
    return deformer;
}

// Starts a step that only moves. The rotation part is left off, for addRotation() to fill in when
// the step turns as well.
HandleTransformation translation(const py::handle& vector)
{
    HandleTransformation step{};
    step.translationEnabled = true;
    step.translation = ArrayInput::point(vector, "vector");
    return step;
}

// The turn of a step: angle in radians about the axis through origin along direction.
void addRotation(HandleTransformation& step, const py::handle& angle, const py::handle& origin, const py::handle& direction)
{
    step.angle = ArrayInput::number(angle, "angle");
    const Vector3D centre = ArrayInput::point(origin, "origin");
    const Vector3D axis = ArrayInput::point(direction, "direction");
    // A zero direction gives no axis to turn about, so it is refused before the rotation is
    // enabled and the frame is computed.
    if (axis.getSquaredLength() == 0.0f)
        throw py::value_error("direction must not be zero");
    step.rotationEnabled = true;
    setRotationFrame(step, centre, axis);
}

// Every step, whether it moves, turns or does both, goes through here and holds the scene lock for
// just the one applyStep(). The callers convert their arguments beforehand, so a bad argument
// raises without the lock taken or a surfel touched.
void apply(ScriptDeformer& deformer, const HandleTransformation& step)
{
    SceneLock lock(deformer.getObject().getObject());
    deformer.applyStep(step);
}

void translate(ScriptDeformer& deformer, const py::object& vector)
{
    apply(deformer, translation(vector));
}

void rotate(ScriptDeformer& deformer, const py::object& angle, const py::object& origin, const py::object& direction)
{
    HandleTransformation step{};
    addRotation(step, angle, origin, direction);
    apply(deformer, step);
}

// Both parts go into one step and one applyStep(). Calling rotate() and then translate() would
// make two steps instead, each with its own resampling when that is on.
void translateAndRotate(ScriptDeformer& deformer, const py::object& vector, const py::object& angle,
                        const py::object& origin, const py::object& direction)
{
    HandleTransformation step = translation(vector);
    addRotation(step, angle, origin, direction);
    apply(deformer, step);
}

// Only a stop by the user raises. Any other end returns the number of splits, and a message left
// by resample() becomes a warning beside it, so the caller still learns how far it got.
std::size_t resample(ScriptDeformer& deformer, const py::object& progress)
{
    ProgressCallback callback(progress);
    QString message;
    DeformerEngine::ResamplingResult result;
    {
        SceneLock lock(deformer.getObject().getObject());
        result = deformer.resample(callback.function(), message);
    }
    callback.rethrowIfFailed();
    if (result.end == DeformerEngine::ResamplingEnd::byUser)
        raiseCancelled(message);
    if (!message.isEmpty())
        warnAll({message});
    return result.splits;
}

void fair(ScriptDeformer& deformer, const py::object& progress, const py::kwargs& parameters)
{
    // The call's keywords are laid over a copy of the deformer's settings, so they hold for this
    // run only. They are checked before the lock is taken.
    const DeformerEngine::FairingSettings settings = deformer.getSettings().fairingWith(parameters);
    ProgressCallback callback(progress);
    bool completed = false;
    {
        SceneLock lock(deformer.getObject().getObject());
        completed = deformer.fair(settings, callback.function());
    }
    // As in the set-up, an exception from the callback goes ahead of the cancellation.
    callback.rethrowIfFailed();
    if (!completed)
        raiseCancelled(QStringLiteral("Fairing stopped: nothing was moved"));
}

void interpolateColours(ScriptDeformer& deformer, const py::object& progress, const py::kwargs& parameters)
{
    const unsigned int neighbours = deformer.getSettings().interpolationNeighboursWith(parameters);
    // Checked before the lock and the callback are set up: without originals there is nothing to
    // search, however many neighbours are asked for.
    if (!deformer.hasOriginals())
        throw py::value_error("There are no original samples to take colours from: set the deformer up with "
                              "dynamic_resampling=True");
    ProgressCallback callback(progress);
    DeformerEngine::InterpolationResult result;
    {
        SceneLock lock(deformer.getObject().getObject());
        result = deformer.interpolateColours(neighbours, callback.function());
    }
    callback.rethrowIfFailed();
    if (!result.completed)
        raiseCancelled(QStringLiteral("Colour interpolation stopped: no colour was changed"));
    // Surfels without an original nearby do not make the call fail; the others have their new
    // colours by now, so the count is only a warning.
    if (result.nOfUnfound > 0)
        warnAll({QStringLiteral("%1 surfels found no original to take a colour from: theirs stayed").arg(result.nOfUnfound)});
}

// Takes no progress callback, so unlike the long operations it cannot be cancelled from Python.
void restore(ScriptDeformer& deformer)
{
    SceneLock lock(deformer.getObject().getObject());
    deformer.restore();
}

} // namespace

// Ties the Python class to the functions above rather than to ScriptDeformer's own methods, since
// it is they that check arguments, take the lock and turn results into exceptions or warnings. A
// new operation that changes surfels needs such a function too.
void bindDeformer(py::module_& module)
{
    py::class_<ScriptDeformer> deformers(
        module, "Deformer",
        "The deformer tool without a window. Deformer(obj, progress=None, **form) sets up on obj's selection 1 (fixed) "
        "and 2 (the handle), as picking the tool does; every surfel outside selection 1 deforms. The keywords are the "
        "form's settings, with its defaults: neighbours=50, blending='smooth' ('hat', 'linear', 'quadratic'), "
        "dynamic_resampling=False, colour_split_surfels=False, split_colour=(255, 0, 0), fairing_iterations=1, "
        "fairing_timestep=0.1, fairing_damping=1.0, fairing_neighbours=8, interpolation_neighbours=8. A missing "
        "region raises ValueError with the editor's message. The same steps give the same surfels, bit for bit, as "
        "the tool's.");
    // The deformer is built on a reference to obj, so keep_alive ties obj's life to it: the new
    // Deformer is 1, obj is 2. Without it, Python could free obj while the deformer still uses it.
    // progress has its own argument and so does not land among the form's keywords.
    deformers.def(py::init(&makeDeformer), py::arg("obj"), py::kw_only(), py::arg("progress") = py::none(),
                  py::keep_alive<1, 2>());
    deformers.def("translate", &translate, py::arg("vector"),
                  "One step: the handle moves by vector (object space), the rest as the blending field weights it; "
                  "with dynamic resampling, stretched surfels split afterwards. A drag's mouse move makes one such step.");
    deformers.def("rotate", &rotate, py::arg("angle"), py::arg("origin"), py::arg("direction"),
                  "One step: the handle turns by angle (radians, counter-clockwise looking down direction) about the "
                  "axis through origin, the rest as the blending field weights it.");
    deformers.def("translate_and_rotate", &translateAndRotate, py::arg("vector"), py::arg("angle"), py::arg("origin"),
                  py::arg("direction"),
                  "One step that turns and then moves, as a drag with both Translation and Rotation ticked.");
    deformers.def("resample", &resample, py::kw_only(), py::arg("progress") = py::none(),
                  "Splits the surfels stretched beyond an aspect ratio of 2, as a right press does; returns how many "
                  "split. Growth beyond eight times the model's size stops it, with a warning.");
    // Keywords other than progress are gathered into parameters, and fairingWith() refuses those
    // it does not know, so a misspelt name raises instead of being ignored.
    deformers.def("fair", &fair, py::kw_only(), py::arg("progress") = py::none(),
                  "Evens out the spacing outside selection 1; iterations, timestep, damping and neighbours default to "
                  "the deformer's fairing settings.");
    deformers.def("interpolate_colours", &interpolateColours, py::kw_only(), py::arg("progress") = py::none(),
                  "Gives every deformable surfel the colour of its nearest original samples (neighbours of them, by "
                  "default interpolation_neighbours); needs dynamic_resampling=True.");
    deformers.def("restore", &restore, "Puts the deformable part back in the shape it had at the set-up (Ctrl+Z).");
    // Bound straight to the getter, with no lock taken here and no setter: assigning to records
    // from Python raises AttributeError.
    deformers.def_property_readonly("records", &ScriptDeformer::getNofRecords, "How many surfels deform.");
}
