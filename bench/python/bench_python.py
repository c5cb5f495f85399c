#!/usr/bin/python3
"""The Python module against the editor's C++ interfaces, in the same run and on the same cores:

    PYTHONPATH=build/dev/python bench/python/bench_python.py build/dev [POINTS]

writes a binary PLY of POINTS (a million) points with normals on a wavy sheet, then times opening it
(the median of 5) and one deformer step on it (the median of 30: the lowest fifth in y fixed, the
highest the handle) from Python and through bench_python_baseline, three rounds taking turns (the
best round of each side counts, against other load on the machine), and prints the ratios last:
ratio python_open_1M and ratio python_step_1M (Python's time over C++'s). Run it also under
taskset -c 0,1: the passes are parallel, and both sides then have the same two cores."""
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import surfel_studio

OPENS, STEPS, ROUNDS = 5, 30, 3


def write_sheet(path, n):
    side = int(np.ceil(np.sqrt(n)))
    u, v = np.meshgrid(np.linspace(0, 1, side), np.linspace(0, 1, side))
    u, v = u.ravel()[:n], v.ravel()[:n]
    z = 0.05 * np.sin(6 * u) * np.cos(6 * v)
    positions = np.stack([u, v, z], axis=1).astype(np.float32)
    normals = np.stack([-0.3 * np.cos(6 * u) * np.cos(6 * v), 0.3 * np.sin(6 * u) * np.sin(6 * v),
                        np.ones_like(u)], axis=1)
    normals = (normals / np.linalg.norm(normals, axis=1, keepdims=True)).astype(np.float32)
    header = (f"ply\nformat binary_little_endian 1.0\nelement vertex {n}\nproperty float x\nproperty float y\n"
              "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nend_header\n")
    with open(path, "wb") as f:
        f.write(header.encode())
        f.write(np.hstack([positions, normals]).tobytes())


def median_seconds(repeats, work):
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        seconds.append(time.perf_counter() - start)
    return statistics.median(seconds)


def main():
    build = pathlib.Path(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    with tempfile.TemporaryDirectory() as folder:
        sheet = pathlib.Path(folder) / "sheet.ply"
        write_sheet(sheet, n)
        cpp = {"open": float("inf"), "step": float("inf")}
        python_open = python_step = float("inf")
        for _ in range(ROUNDS):
            out = subprocess.run([str(build / "bench" / "bench_python_baseline"), str(sheet), str(OPENS), str(STEPS)],
                                 capture_output=True, text=True, check=True).stdout.split()
            for i in range(0, len(out), 2):
                cpp[out[i]] = min(cpp[out[i]], float(out[i + 1]))
            python_open = min(python_open, median_seconds(OPENS, lambda: surfel_studio.open(sheet)))
            obj = surfel_studio.open(sheet)
            y = obj.positions[:, 1]
            low, high = float(y.min()), float(y.max())
            fifth = np.float32((high - low) / 5)
            obj.select(1, box=((0, low, -1), (1, low + fifth, 1)))
            obj.select(2, box=((0, high - fifth, -1), (1, high, 1)))
            deformer = surfel_studio.Deformer(obj)
            python_step = min(python_step,
                              median_seconds(STEPS, lambda: deformer.translate((0.0, np.float32(0.001), 0.0))))
            records = deformer.records
            del deformer

    print(f"open {n} points: Python {python_open * 1e3:.1f} ms, C++ {cpp['open'] * 1e3:.1f} ms")
    print(f"deformer step on {len(obj)} surfels ({records} deform): Python {python_step * 1e3:.2f} ms, "
          f"C++ {cpp['step'] * 1e3:.2f} ms")
    label = f"{n // 1_000_000}M" if n % 1_000_000 == 0 else str(n)
    print(f"ratio python_open_{label} {python_open / cpp['open']:.3f}")
    print(f"ratio python_step_{label} {python_step / cpp['step']:.3f}")


if __name__ == "__main__":
    main()
