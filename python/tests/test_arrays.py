"""The surfels as arrays: views where the surfels lie in one block, read-only copies with
write-back elsewhere, and selections."""
import numpy as np
import pytest

import surfel_studio


@pytest.fixture
def small(models):
    return surfel_studio.open(models / "oneK.xyz")  # 1000 surfels: one block


@pytest.fixture
def large(models):
    return surfel_studio.open(models / "kitten.xyz")  # beyond one block


def test_arrays_have_their_shapes_and_types(small):
    n = len(small)
    shapes = {"positions": ((n, 3), np.float32), "normals": ((n, 3), np.float32), "axes": ((n, 2, 3), np.float32),
              "colours": ((n, 3), np.uint8), "flags": ((n,), np.uint32)}
    for name, (shape, dtype) in shapes.items():
        array = getattr(small, name)
        assert array.shape == shape and array.dtype == dtype, name


def test_a_view_writes_into_the_surfels_and_outlives_its_name(small, tmp_path):
    assert small.arrays_are_views
    colours = small.colours
    assert colours.flags.writeable and not colours.flags.owndata
    colours[:] = (200, 100, 50)
    positions = small.positions
    positions[:, 2] += np.float32(1)
    del small  # the views keep the object alive
    assert (colours[5] == (200, 100, 50)).all()
    assert np.isfinite(positions).all()


def test_a_view_shows_red_green_and_blue_in_order(small, tmp_path):
    small.colours = np.tile(np.array([10, 20, 30], np.uint8), (len(small), 1))
    assert (small.colours == (10, 20, 30)).all()
    small.save(tmp_path / "c.ply", ascii=True)
    body = (tmp_path / "c.ply").read_text().split("end_header\n")[1].splitlines()[0].split()
    assert body[6:9] == ["10", "20", "30"]


def test_a_copy_is_read_only_and_the_setter_writes_it_back(large):
    assert not large.arrays_are_views
    positions = large.positions
    assert not positions.flags.writeable
    with pytest.raises(ValueError, match="read-only"):
        positions[0, 0] = 1
    moved = positions + np.float32(2)
    large.positions = moved
    assert np.array_equal(large.positions, moved)
    large.flags = np.arange(len(large), dtype=np.uint32) % 2
    assert large.selection_size(1) == len(large) // 2


def test_setters_and_from_points_refuse_wrong_arrays_and_change_nothing(small):
    n = len(small)
    before = small.positions.copy()
    cases = [
        ("positions", np.zeros((n, 2), np.float32), f"positions must be an array of {n} x 3, not an array of {n} x 2"),
        ("positions", np.zeros((n + 1, 3), np.float32), f"positions must be an array of {n} x 3"),
        ("positions", np.zeros((n, 3), np.int64), "positions must hold floats, not int64"),
        ("positions", np.full((n, 3), np.nan), "positions: the value at row 0 is NaN or infinite"),
        ("positions", "a string", "positions must be an array"),
        ("normals", np.full((n, 3), np.inf, np.float32), "normals: the value at row 0 is NaN or infinite"),
        ("axes", np.zeros((n, 3), np.float32), f"axes must be an array of {n} x 2 x 3"),
        ("colours", np.zeros((n, 3), np.float32), "colours must hold whole numbers"),
        ("colours", np.full((n, 3), 256), "colours must lie from 0 to 255, not 256"),
        ("flags", np.full(n, -1), "flags must lie from 0 to 4294967295, not -1"),
    ]
    for name, values, message in cases:
        with pytest.raises(ValueError, match=message):
            setattr(small, name, values)
    assert np.array_equal(small.positions, before)

    with pytest.raises(ValueError, match="positions hold no points"):
        surfel_studio.from_points(np.zeros((0, 3), np.float32))
    with pytest.raises(ValueError, match="normals must be an array of 1 x 3"):
        surfel_studio.from_points(np.zeros((1, 3), np.float32), normals=np.zeros((2, 3), np.float32))
    with pytest.raises(ValueError, match="positions: the value at row 1"):
        surfel_studio.from_points(np.array([[0, 0, 0], [np.nan, 0, 0]], np.float32))


def test_select_by_box_sphere_mask_and_all(small):
    p = small.positions
    in_box = ((p >= (0, 0, 0)) & (p <= (0.5, 0.5, 0.5))).all(axis=1)
    assert small.select(1, box=((0.5, 0.5, 0.5), (0, 0, 0))) == in_box.sum()
    assert np.array_equal(small.flags & 1 != 0, in_box)

    in_sphere = ((p - (0.5, 0.5, 0.5)) ** 2).sum(axis=1) <= 0.3 ** 2
    small.select(2, sphere=((0.5, 0.5, 0.5), 0.3))
    assert small.selection_size(2) == in_sphere.sum()

    mask = np.zeros(len(small), bool)
    mask[::3] = True
    small.select(4, mask=mask)
    small.select(4, mask=~mask, remove=False)
    assert small.selection_size(4) == len(small)
    small.select(4, remove=True)
    assert small.selection_size(4) == 0


def test_select_refuses_bad_arguments(small):
    cases = [
        (dict(flag=3), "flag must be 1, 2 or 4"),
        (dict(flag=1, box=((0, 0, 0),)), "box must be two corners"),
        (dict(flag=1, box=((0, 0, 0), (1, 1, np.nan))), "box's second corner must be finite"),
        (dict(flag=1, sphere=((0, 0, 0), -1)), "sphere's radius must not be negative"),
        (dict(flag=1, sphere=((0, 0), 1)), "sphere's centre must be three numbers"),
        (dict(flag=1, box=((0, 0, 0), (1, 1, 1)), sphere=((0, 0, 0), 1)), "one of box, sphere and mask"),
        (dict(flag=1, mask=np.ones(3, bool)), f"mask must be an array of {len(small)} values"),
        (dict(flag=1, mask=np.ones(len(small))), "mask must hold booleans"),
    ]
    for arguments, message in cases:
        flag = arguments.pop("flag")
        with pytest.raises(ValueError, match=message):
            small.select(flag, **arguments)
    assert small.selection_size(1) == 0
