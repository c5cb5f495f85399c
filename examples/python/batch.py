#!/usr/bin/python3
"""Converts and deforms a folder of scans with Dask, one task a file.

    batch.py IN_FOLDER OUT_FOLDER [--scheduler ADDRESS] [--workers N] [--lift L]

Every scan the editor opens (PLY, OFF, XYZ, PWN, OBJ, PCD, LAS) is read as the editor reads it, its
lowest fifth (along y) fixed and its highest fifth lifted by L times its height with the deformer,
and written to OUT_FOLDER as binary PLY. Without --scheduler the files go to a local cluster of N
worker processes; with it, to the Dask scheduler at ADDRESS (for example tcp://10.0.0.5:8786), whose
workers need surfel_studio installed. Prints one line per file, and exits with 1 if any failed.
"""
import argparse
import pathlib
import sys

from dask.distributed import Client, LocalCluster

EXTENSIONS = {".ply", ".off", ".xyz", ".xyzn", ".pwn", ".obj", ".pcd", ".las"}


def convert_and_deform(source, target, lift):
    """One task: returns (source name, surfels written) or raises with the editor's message."""
    import surfel_studio  # on the worker

    obj = surfel_studio.open(source)
    y = obj.positions[:, 1]
    low, high = float(y.min()), float(y.max())
    fifth = (high - low) / 5
    obj.select(1, mask=y <= low + fifth)
    obj.select(2, mask=y >= high - fifth)
    deformer = surfel_studio.Deformer(obj)
    deformer.translate((0.0, lift * (high - low), 0.0))
    obj.save(target)
    return pathlib.Path(source).name, len(obj)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("inputs", type=pathlib.Path)
    parser.add_argument("outputs", type=pathlib.Path)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--lift", type=float, default=0.1, help="how far the top moves, in heights")
    arguments = parser.parse_args()

    sources = sorted(p for p in arguments.inputs.iterdir() if p.suffix.lower() in EXTENSIONS)
    arguments.outputs.mkdir(parents=True, exist_ok=True)
    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        # One thread a worker: the module's passes use all the cores of the worker's machine themselves.
        client = Client(LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True))
    with client:
        futures = [client.submit(convert_and_deform, str(s), str(arguments.outputs / (s.stem + ".ply")),
                                 arguments.lift, pure=False) for s in sources]
        failed = 0
        for source, future in zip(sources, futures):
            try:
                name, n = future.result()
                print(f"{name}: {n} surfels")
            except Exception as error:  # the editor's message, from the worker
                print(f"{source.name}: {error}", file=sys.stderr)
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
