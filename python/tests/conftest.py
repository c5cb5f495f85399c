"""Fixtures of the module's tests: the build (for the editor and the engine's C++ driver) and real
models from Debian's libcgal-demo archive, extracted once per run."""
import os
import pathlib
import subprocess
import tarfile

import pytest

ARCHIVE = "/usr/share/doc/libcgal-demo/data.tar.gz"


@pytest.fixture(scope="session")
def build_dir():
    path = os.environ.get("SURFEL_STUDIO_BUILD_DIR")
    if not path:
        pytest.skip("SURFEL_STUDIO_BUILD_DIR names no build")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def models(tmp_path_factory):
    """A folder holding kitten.xyz, kitten.off and oneK.xyz."""
    folder = tmp_path_factory.mktemp("models")
    with tarfile.open(ARCHIVE) as archive:
        for name in ("kitten.xyz", "kitten.off", "oneK.xyz"):
            member = archive.getmember("data/points_3/" + name)
            member.name = name
            archive.extract(member, folder)
    return folder


def run_editor(build_dir, folder, lines, env=None):
    """Runs a scripted session in folder; returns the finished process (stdout and stderr as text)."""
    script = pathlib.Path(folder) / "session.script"
    script.write_text("\n".join(lines) + "\n")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", **(env or {}))
    done = subprocess.run([str(build_dir / "bin" / "surfel-studio"), "--script", str(script), "--offscreen"],
                          capture_output=True, text=True, env=environment, timeout=300)
    assert done.returncode == 0, done.stderr
    return done
