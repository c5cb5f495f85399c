#pragma once

#include <cstddef>
#include <cstdint>

// Runs the input as a scripted session, as `surfel-studio --script FILE --offscreen` does: the
// bytes are written to a script file and run by the real ScriptRunner in the real editor window,
// with its built-in tools and the deformer plug-in. One window serves the whole fuzzing run; before
// each input the editor is put back as it started (no held button, global transformation off,
// navigation tool, every tool's settings and mode as they were, scene and edit history empty, the
// view reset) and a model of a few hundred surfels is opened from the scratch folder, the script's
// folder, whose files are written afresh.
//
// Confinement: file operands that could lead out of the scratch folder keep their last path
// component only (ScriptConfinement says how, and which values it caps so that each input stays
// well under a second); the editor's settings and data folders (HOME, XDG_*) are folders of the
// harness's own. After each input nothing may have appeared beside the scratch folder, and every
// object's file must lie inside it. The view starts at 160 x 120 pixels and the deformer's
// blending neighbours at ScriptConfinement::mostBlendingNeighbours rather than 50.
//
// Promises checked (a broken one aborts like a crash): the run returns 0, 1 or 2, and reports why
// it stopped exactly when it did not return 0, as "session.script:LINE: reason" with a line that
// exists; what it prints is UTF-8 lines of object, active and status, and neither they, the
// failure nor any Qt message raised hold a control character; once no button is held, no edit
// step stays open. Crashes, hangs and leaks are libFuzzer's to catch; a call of exit() is one too.
void initialiseScriptHarness(const char* programPath);
int fuzzScript(const std::uint8_t* data, std::size_t size);
