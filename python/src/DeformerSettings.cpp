// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "DeformerSettings.h"

#include "ArrayInput.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace py = pybind11;

namespace {

// The form's spin boxes take whole numbers from 1 to 99.
int formCount(const py::handle& value, const std::string& name)
{
    // bool is a subclass of int in Python, so without the second test True would count as 1. NumPy
    // integers are not Python ints and are refused, as is 5.0.
    if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
        const long long n = value.cast<long long>();
        if (n >= 1 && n <= 99)
            return int(n);
    }
    throw py::value_error(name + " must be a whole number from 1 to 99, as on the form, not "
                          + py::repr(value).cast<std::string>());
}

// The form's number fields: finite, and within a million, beyond which fairing overflows.
float formNumber(const py::handle& value, const std::string& name)
{
    const float f = ArrayInput::number(value, name.c_str());
    // number() has already refused NaN and infinity, so only the size is left to check. Zero and
    // negative values pass.
    if (std::fabs(f) > 1e6f)
        throw py::value_error(name + " must lie within a million either side of 0");
    return f;
}

// Takes Python's own True and False only: 0, 1 and NumPy booleans are refused rather than judged
// by their truth value.
bool formBox(const py::handle& value, const std::string& name)
{
    if (!py::isinstance<py::bool_>(value))
        throw py::value_error(name + " must be True or False");
    return value.cast<bool>();
}

// The names are matched exactly, so 'Smooth' is refused. A value that is not a string falls
// through to the same error, which shows its repr.
BlendingFunction formFunction(const py::handle& value)
{
    static const std::map<std::string, BlendingFunction> functions{
        {"smooth", SMOOTH}, {"hat", HAT}, {"linear", LINEAR}, {"quadratic", QUADRATIC}};
    if (py::isinstance<py::str>(value))
        if (const auto found = functions.find(value.cast<std::string>()); found != functions.end())
            return found->second;
    throw py::value_error("blending must be 'smooth', 'hat', 'linear' or 'quadratic', not "
                          + py::repr(value).cast<std::string>());
}

QRgb formColour(const py::handle& value)
{
    // What is not a sequence, and a string, which is one, become a null sequence; the test below
    // stops at that before asking for a length.
    const py::sequence channels = py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)
                                      ? value.cast<py::sequence>()
                                      : py::sequence();
    if (channels && py::len(channels) == 3) {
        int rgb[3];
        bool inRange = true;
        for (int i = 0; i < 3; ++i) {
            const py::handle c = channels[std::size_t(i)];
            // Once a channel fails, inRange stays false and later channels are not cast. (255,
            // 300, 0) fails at 300 and the whole colour is refused; nothing is clamped. The 0
            // stored for a failed channel is not used.
            inRange = inRange && py::isinstance<py::int_>(c) && !py::isinstance<py::bool_>(c) && c.cast<long long>() >= 0
                      && c.cast<long long>() <= 255;
            rgb[i] = inRange ? c.cast<int>() : 0;
        }
        if (inRange)
            return qRgb(rgb[0], rgb[1], rgb[2]);
    }
    throw py::value_error("split_colour must be three whole numbers from 0 to 255 (red, green, blue), as on the form");
}

using Setter = std::function<void(DeformerSettings&, const py::handle&)>;

// The one table of settings: each name Python may give, with the code that checks the value and
// stores it. fromKeywords() takes its list of names from here, so an entry added here becomes a
// constructor keyword by itself. The setters name the setting in their errors, so
// fair(iterations=0) is answered with "fairing_iterations".
const std::map<std::string, Setter>& setters()
{
    static const std::map<std::string, Setter> all{
        {"neighbours", [](DeformerSettings& s, const py::handle& v) { s.neighbours = unsigned(formCount(v, "neighbours")); }},
        {"blending", [](DeformerSettings& s, const py::handle& v) { s.blending = formFunction(v); }},
        {"dynamic_resampling",
         [](DeformerSettings& s, const py::handle& v) { s.dynamicResampling = formBox(v, "dynamic_resampling"); }},
        {"colour_split_surfels",
         [](DeformerSettings& s, const py::handle& v) { s.colourSplitSurfels = formBox(v, "colour_split_surfels"); }},
        {"split_colour", [](DeformerSettings& s, const py::handle& v) { s.splitColour = formColour(v); }},
        {"fairing_iterations",
         [](DeformerSettings& s, const py::handle& v) { s.fairing.iterations = formCount(v, "fairing_iterations"); }},
        {"fairing_timestep",
         [](DeformerSettings& s, const py::handle& v) { s.fairing.timeStep = formNumber(v, "fairing_timestep"); }},
        {"fairing_damping",
         [](DeformerSettings& s, const py::handle& v) { s.fairing.damping = formNumber(v, "fairing_damping"); }},
        {"fairing_neighbours",
         [](DeformerSettings& s, const py::handle& v) {
             // The conversion to unsigned loses nothing, as formCount() returns 1 to 99 or throws.
             s.fairing.nOfNeighbours = unsigned(formCount(v, "fairing_neighbours"));
         }},
        {"interpolation_neighbours",
         [](DeformerSettings& s, const py::handle& v) {
             s.interpolationNeighbours = unsigned(formCount(v, "interpolation_neighbours"));
         }},
    };
    return all;
}

std::string namesOf(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Applies the keywords whose names map through rename onto the settings' own names.
void apply(DeformerSettings& settings, const py::kwargs& keywords, const std::map<std::string, std::string>& rename,
           const char* what)
{
    // The names as the caller may write them, in the map's alphabetical order, for the error
    // message.
    std::vector<std::string> known;
    for (const auto& [given, own] : rename)
        known.push_back(given);
    // Keywords are applied one by one, and the first bad one throws with the earlier ones already
    // stored. The callers therefore pass a local object, which is dropped with the exception.
    for (const auto& [key, value] : keywords) {
        const std::string name = key.cast<std::string>();
        const auto found = rename.find(name);
        if (found == rename.end())
            throw py::value_error(std::string(what) + ": unknown parameter '" + name + "' (known: " + namesOf(known) + ")");
        // at() throws if the name is not in the table, so the right-hand names of every rename map
        // must be keys of setters().
        setters().at(found->second)(settings, value);
    }
}

} // namespace

DeformerSettings DeformerSettings::fromKeywords(const py::kwargs& keywords)
{
    // The constructor's keywords are the settings' own names, so each name maps to itself.
    std::map<std::string, std::string> same;
    for (const auto& [name, setter] : setters())
        same[name] = name;
    // Starts from the struct's defaults, which stay for each keyword not given.
    DeformerSettings settings;
    apply(settings, keywords, same, "Deformer");
    return settings;
}

// Works on a copy, so the deformer's settings stay as they were for later calls. After
// fair(iterations=5) the copy has 5 iterations and the time step, damping and neighbours of the
// set-up.
DeformerEngine::FairingSettings DeformerSettings::fairingWith(const py::kwargs& keywords) const
{
    DeformerSettings changed = *this;
    // Only the short names are known here: fair(fairing_iterations=5) is refused as an unknown
    // parameter.
    apply(changed, keywords,
          {{"iterations", "fairing_iterations"}, {"timestep", "fairing_timestep"}, {"damping", "fairing_damping"},
           {"neighbours", "fairing_neighbours"}},
          "fair");
    return changed.fairing;
}

// The same overlay on a copy for a single value: without a keyword it returns the number chosen at
// the set-up. Here "neighbours" means the interpolation neighbours, while in fairingWith() it
// means the fairing ones and in the constructor the blending ones.
unsigned int DeformerSettings::interpolationNeighboursWith(const py::kwargs& keywords) const
{
    DeformerSettings changed = *this;
    apply(changed, keywords, {{"neighbours", "interpolation_neighbours"}}, "interpolate_colours");
    return changed.interpolationNeighbours;
}
