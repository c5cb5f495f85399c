#!/usr/bin/python3
"""Opening a binary PLY with normals: the editor against Open3D's read_point_cloud.

Writes random points on a unit sphere with their normals (x y z nx ny nz, float, little endian) at
one and ten million points, times Open3D's reader (the best of a few runs; it reads the file and
estimates nothing) and the editor's open of the same file (build/bench/open_timer: reading,
parsing, the splat sizes estimated from the spacing, the surfels made), and prints, last,
"ratio open_vs_open3d_1M R" and "ratio open_vs_open3d_10M R" (the editor's time over Open3D's).

    bench/compare_open3d.py [--build build/dev] [--runs 5] [--sizes 1000000,10000000]
    taskset -c 0,1 bench/compare_open3d.py      # the same on two cores

Needs Debian's python3-open3d and python3-numpy: scripts/install-deps --benchmarks.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def write_ply(path, n, seed=42):
    rng = np.random.default_rng(seed)
    normals = rng.standard_normal((n, 3)).astype(np.float32)
    normals /= np.linalg.norm(normals, axis=1, keepdims=True)
    rows = np.empty((n, 6), dtype="<f4")
    rows[:, :3] = normals
    rows[:, 3:] = normals
    header = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
              "property float x\nproperty float y\nproperty float z\n"
              "property float nx\nproperty float ny\nproperty float nz\nend_header\n" % n)
    with open(path, "wb") as f:
        f.write(header.encode("ascii"))
        rows.tofile(f)


def best_open3d(path, n, runs):
    import open3d
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        cloud = open3d.io.read_point_cloud(path, format="ply")
        best = min(best, time.perf_counter() - start)
        if len(cloud.points) != n or not cloud.has_normals():
            sys.exit("Open3D did not read %s" % path)
        del cloud
    return best


def best_ours(timer, path, n, runs):
    out = subprocess.run([timer, path, str(runs)], check=True, capture_output=True, text=True).stdout.split()
    if len(out) != 4 or out[0] != "open" or int(out[3]) != n:
        sys.exit("open_timer did not open %s: %s" % (path, " ".join(out)))
    return float(out[2])


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build", "dev"), help="the build folder")
    parser.add_argument("--runs", type=int, default=5, help="runs of each reader; the best counts")
    parser.add_argument("--sizes", default="1000000,10000000", help="point counts, comma separated")
    args = parser.parse_args()
    timer = os.path.join(args.build, "bench", "open_timer")
    if not os.access(timer, os.X_OK):
        sys.exit("no %s: build the tree first" % timer)
    sizes = [int(s) for s in args.sizes.split(",")]
    print("cores %d" % len(os.sched_getaffinity(0)))
    ratios = []
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            path = os.path.join(folder, "sphere-%d.ply" % n)
            write_ply(path, n)
            runs = args.runs if n <= 2000000 else max(2, args.runs // 2)
            theirs = best_open3d(path, n, runs)
            ours = best_ours(timer, path, n, runs)
            label = "%dM" % (n // 1000000) if n % 1000000 == 0 else "%d" % n
            print("points %d open3d %.4f s surfel-studio %.4f s" % (n, theirs, ours))
            ratios.append((label, ours / theirs))
            os.remove(path)
    for label, ratio in ratios:
        print("ratio open_vs_open3d_%s %.3f" % (label, ratio))


if __name__ == "__main__":
    main()
