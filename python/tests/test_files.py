"""Opening and saving: the same surfels and the same bytes as the editor, and every fault refused."""
import shutil

import numpy as np
import pytest

import surfel_studio
from conftest import run_editor

FORMATS = [("binary.ply", False), ("ascii.ply", True), ("points.xyz", False), ("points.off", False),
           ("points.obj", False)]


@pytest.fixture(scope="module")
def editor_saves(build_dir, models, tmp_path_factory):
    """The kitten opened and saved by the editor in every format it writes."""
    folder = tmp_path_factory.mktemp("editor")
    shutil.copy(models / "kitten.xyz", folder)
    lines = ["open kitten.xyz"] + [f"save {name}{' ascii' if ascii else ''}" for name, ascii in FORMATS]
    run_editor(build_dir, folder, lines)
    return folder


@pytest.mark.parametrize("name,ascii", FORMATS)
def test_saving_writes_the_editors_bytes(editor_saves, models, tmp_path, name, ascii):
    obj = surfel_studio.open(models / "kitten.xyz")
    obj.save(tmp_path / name, ascii=ascii)
    assert (tmp_path / name).read_bytes() == (editor_saves / name).read_bytes()


def test_a_file_the_editor_saved_reads_back_and_saves_the_same_bytes(editor_saves, tmp_path):
    obj = surfel_studio.open(editor_saves / "binary.ply")
    obj.save(tmp_path / "again.ply")
    assert (tmp_path / "again.ply").read_bytes() == (editor_saves / "binary.ply").read_bytes()
    assert obj.file_name == str(tmp_path / "again.ply")


def test_from_points_estimates_as_the_reader_does(models):
    opened = surfel_studio.open(models / "oneK.xyz")  # positions only
    made = surfel_studio.from_points(opened.positions)
    for attribute in ("positions", "normals", "axes", "colours", "flags"):
        assert np.array_equal(getattr(made, attribute), getattr(opened, attribute)), attribute

    given = surfel_studio.from_points(opened.positions, normals=-opened.normals,
                                      colours=np.full((len(opened), 3), 7, np.uint8))
    assert np.array_equal(given.normals, -opened.normals)
    assert (given.colours == 7).all()


def test_progress_sees_the_stages_and_can_stop_the_load(models):
    seen = []
    surfel_studio.open(models / "oneK.xyz", progress=lambda done, total: seen.append((done, total)))
    assert seen[0] == (10, 100) and seen[-1] == (95, 100)
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)

    with pytest.raises(surfel_studio.Cancelled, match="oneK.xyz: opening was cancelled"):
        surfel_studio.open(models / "oneK.xyz", progress=lambda done, total: done < 50)

    class Refused(Exception):
        pass

    def raising(done, total):
        raise Refused()

    with pytest.raises(Refused):
        surfel_studio.open(models / "oneK.xyz", progress=raising)
    with pytest.raises(ValueError, match="progress must be a callable"):
        surfel_studio.open(models / "oneK.xyz", progress=3)


BAD_FILES = [
    ("missing.ply", None, OSError, "missing.ply: no such file"),
    ("short.ply", b"ply\nformat binary_little_endian 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                  b"property float z\nend_header\nabc", OSError,
     "short.ply: the header's counts \\(vertex 5\\) need at least 60 bytes, but only 3 bytes follow the header"),
    ("words.xyz", b"1 2 3\n4 five 6\n", OSError, "words.xyz: line 2"),
    ("empty.off", b"", OSError, "empty.off: "),
    ("notes.txt", b"hello\n", OSError, "notes.txt: unknown file format"),
    ("scan.laz", b"LASF", OSError, "scan.laz: LAZ is compressed LAS"),
]


@pytest.mark.parametrize("name,contents,error,message", BAD_FILES)
def test_a_bad_file_loads_nothing_and_says_why(tmp_path, name, contents, error, message):
    if contents is not None:
        (tmp_path / name).write_bytes(contents)
    with pytest.raises(error, match=message):
        surfel_studio.open(tmp_path / name)


def test_a_folder_is_no_file(tmp_path):
    with pytest.raises(OSError, match="is a folder, not a file"):
        surfel_studio.open(tmp_path)


def test_save_refuses_unknown_formats_and_unwritable_places_and_keeps_the_old_file(models, tmp_path):
    obj = surfel_studio.open(models / "oneK.xyz")
    with pytest.raises(OSError, match="kitten.stl"):
        obj.save(tmp_path / "kitten.stl")
    with pytest.raises(OSError):
        obj.save(tmp_path / "no" / "such" / "folder.ply")

    target = tmp_path / "kept.ply"
    obj.save(target)
    before = target.read_bytes()
    positions = obj.positions.copy()
    positions[0, 0] = np.inf
    with pytest.raises(ValueError, match="NaN or infinite"):
        obj.positions = positions
    obj.positions[0, 0] = np.nan  # through the view, which checks nothing: the save refuses it
    with pytest.raises(OSError):
        obj.save(target)
    assert target.read_bytes() == before
