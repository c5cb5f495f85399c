"""The deformer without a window: the same surfels, bit for bit, as the engine's C++ interface and as
the editor's tool in a scripted session, and its refusals."""
import shutil
import subprocess
import threading

import numpy as np
import pytest

import surfel_studio
from conftest import run_editor

FIXED = ((-1, -1, -1), (1, -0.25, 1))
HANDLE = ((-1, 0.3, -1), (1, 1, 1))


def kitten(models, name="kitten.off"):
    obj = surfel_studio.open(models / name)
    obj.select(1, box=FIXED)
    obj.select(2, box=HANDLE)
    return obj


def test_steps_give_the_bits_of_the_engines_own_interface(build_dir, models, tmp_path):
    corners = [str(c) for corner in FIXED for c in corner], [str(c) for corner in HANDLE for c in corner]
    subprocess.run([str(build_dir / "python" / "python_engine_session"), str(models / "kitten.xyz"),
                    str(tmp_path / "engine.ply"), "box", "1", *corners[0], "box", "2", *corners[1], "setup", "50",
                    "translate", "0", "0.5", "0.25", "rotate", "0.375", "0", "0.25", "0", "0", "0", "1",
                    "resample", "fair", "2", "0.25", "1", "8"], check=True)
    obj = kitten(models, "kitten.xyz")
    deformer = surfel_studio.Deformer(obj)
    deformer.translate((0, 0.5, 0.25))
    deformer.rotate(0.375, (0, 0.25, 0), (0, 0, 1))
    assert deformer.resample() > 0
    deformer.fair(iterations=2, timestep=0.25)
    obj.save(tmp_path / "module.ply")
    assert (tmp_path / "module.ply").read_bytes() == (tmp_path / "engine.ply").read_bytes()


def test_a_scripted_drag_replayed_from_python_gives_the_same_file(build_dir, models, tmp_path):
    shutil.copy(models / "kitten.off", tmp_path)
    lines = ["viewport 640 480", "open kitten.off", "select 1 add box -1 -1 -1 1 -0.25 1",
             "select 2 add box -1 0.3 -1 1 1 1", "tool DeformerTool",
             "drag-from 0.047117 0.357531 0.163566 left 0 -40 10", "save after.ply"]
    done = run_editor(build_dir, tmp_path, lines, env={"QT_LOGGING_RULES": "surfelstudio.deformer.steps.debug=true"})
    steps = [line.split("translate ")[1].split() for line in done.stderr.splitlines() if "deformer step translate" in line]
    assert len(steps) == 10 and not any("rotate" in line for line in done.stderr.splitlines())

    obj = kitten(models)
    deformer = surfel_studio.Deformer(obj)
    for step in steps:
        deformer.translate([float.fromhex(v) for v in step])
    obj.save(tmp_path / "replayed.ply")
    assert (tmp_path / "replayed.ply").read_bytes() == (tmp_path / "after.ply").read_bytes()


def test_restore_puts_the_set_up_shape_back_and_colours_come_from_the_originals(models):
    obj = kitten(models)
    n = len(obj)
    before = obj.positions.copy()
    colours = obj.colours.copy()
    deformer = surfel_studio.Deformer(obj, dynamic_resampling=True, colour_split_surfels=True, split_colour=(0, 0, 255))
    for _ in range(5):
        deformer.translate((0, 0.2, 0))
    assert len(obj) > n
    assert (obj.colours[n:] == (0, 0, 255)).all()
    deformer.restore()
    deformer.interpolate_colours()
    # A distance-weighted mean of the originals' colours: the blue of the splits is gone.
    assert np.abs(obj.colours[:n].astype(int) - colours).max() <= 1
    assert not (obj.colours == (0, 0, 255)).all(axis=1).any()
    unchanged = obj.flags[:n] & 1 != 0
    assert np.array_equal(obj.positions[:n][unchanged], before[unchanged])


@pytest.mark.parametrize("fixed,handle,message", [
    (None, HANDLE, "No zero region! Could not initialize the deformation tool!"),
    (FIXED, None, "No one region! Could not initialize the deformation tool!"),
    ("all", HANDLE, "No deform region! Could not initialize the deformation tool!"),
])
def test_a_set_up_without_a_region_says_which_and_changes_nothing(models, fixed, handle, message):
    obj = surfel_studio.open(models / "kitten.off")
    if fixed == "all":
        obj.select(1)
    elif fixed:
        obj.select(1, box=fixed)
    if handle:
        obj.select(2, box=handle)
    before = obj.positions.copy()
    with pytest.raises(ValueError, match=message):
        surfel_studio.Deformer(obj)
    assert np.array_equal(obj.positions, before)


def test_bad_parameters_and_steps_are_refused_and_move_nothing(models):
    obj = kitten(models)
    for parameters, message in [
        (dict(neighbours=0), "neighbours must be a whole number from 1 to 99"),
        (dict(neighbours=100), "neighbours must be a whole number from 1 to 99"),
        (dict(blending="cubic"), "blending must be 'smooth', 'hat', 'linear' or 'quadratic'"),
        (dict(fairing_timestep=float("nan")), "fairing_timestep must be finite"),
        (dict(split_colour=(0, 0, 300)), "split_colour must be three whole numbers from 0 to 255"),
        (dict(dynamic_resampling=1), "dynamic_resampling must be True or False"),
        (dict(speed=3), "Deformer: unknown parameter 'speed'"),
    ]:
        with pytest.raises(ValueError, match=message):
            surfel_studio.Deformer(obj, **parameters)

    deformer = surfel_studio.Deformer(obj)
    before = obj.positions.copy()
    for call, message in [
        (lambda: deformer.translate((0, float("inf"), 0)), "vector must be finite"),
        (lambda: deformer.translate((0, 1)), "vector must be three numbers"),
        (lambda: deformer.rotate(1, (0, 0, 0), (0, 0, 0)), "direction must not be zero"),
        (lambda: deformer.rotate(float("nan"), (0, 0, 0), (0, 0, 1)), "angle must be finite"),
        (lambda: deformer.fair(iterations=0), "iterations must be a whole number from 1 to 99"),
        (lambda: deformer.fair(steps=3), "fair: unknown parameter 'steps'"),
        (lambda: deformer.interpolate_colours(), "no original samples"),
    ]:
        with pytest.raises(ValueError, match=message):
            call()
    assert np.array_equal(obj.positions, before)


def test_a_stopped_pass_leaves_the_model_as_it_was(models):
    obj = kitten(models)
    deformer = surfel_studio.Deformer(obj)
    deformer.translate((0, 0.1, 0))
    before = obj.positions.copy()
    with pytest.raises(surfel_studio.Cancelled, match="Fairing stopped: nothing was moved"):
        deformer.fair(iterations=5, progress=lambda done, total: False)
    assert np.array_equal(obj.positions, before)
    with pytest.raises(surfel_studio.Cancelled):
        surfel_studio.Deformer(obj, progress=lambda done, total: False)


def test_passes_let_other_threads_run_and_give_the_result_of_one(models):
    results = {}

    def deform(name):
        obj = kitten(models)
        deformer = surfel_studio.Deformer(obj)
        for _ in range(3):
            deformer.translate((0, 0.05, 0.01))
        deformer.fair(iterations=3)
        results[name] = obj.positions.copy()

    threads = [threading.Thread(target=deform, args=(i,)) for i in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(np.array_equal(results[0], results[i]) for i in (1, 2))
