"""The package as users install it: by pip into a virtual environment made
by Debian's venv, and by the CMake install into a prefix, where it finds
the libraries through the path the install recorded."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, CLEAN, SOURCE_DIR, needs_capture

# Run in a clean environment: nothing of the test's own library settings.
CLEAN_ENV = {k: v for k, v in os.environ.items()
             if not k.startswith("WLANDEC_") and k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
CLEAN_ENV["PYTHONDONTWRITEBYTECODE"] = "1"

PROBE = f"""
import os, wlandec
info = wlandec.library_info()
print(wlandec.__file__)
print(info.decoder)
print(info.capture)
print(wlandec.decode(bytes.fromhex('d4000000ffffffffffff')).message)
print(len(wlandec.frames_table({CLEAN!r}, columns=['frame'])))
"""


def _probe(python, env, cwd):
    # Away from the source tree: `python -c` looks in its folder first.
    done = subprocess.run([python, "-c", PROBE], env=env, cwd=cwd, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def _copy_of_the_tree(target):
    """The project's sources as a clean clone has them: no build folders,
    no git metadata, nothing Python left in the tree."""
    def ignore(folder, names):
        top = os.path.samefile(folder, SOURCE_DIR)
        return {n for n in names if n in (".git", "__pycache__", ".pytest_cache") or n.endswith(".egg-info")
                or (top and n.startswith("build")) or (folder.endswith("python") and n == "build")}
    shutil.copytree(SOURCE_DIR, target, ignore=ignore, symlinks=True)


@needs_capture
def test_pip_installs_into_a_debian_venv(tmp_path):
    # One command, as the README has it: pip builds both C libraries with
    # CMake and puts them inside the package. Built from a copy, since
    # setuptools leaves build/ and egg-info where it builds.
    source = tmp_path / "source"
    _copy_of_the_tree(source)
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                          str(source / "python")], capture_output=True, text=True, check=False,
                         env=dict(CLEAN_ENV, CMAKE_BUILD_PARALLEL_LEVEL="6"))
    assert pip.returncode == 0, pip.stdout + pip.stderr
    # No variable set, from a folder that is neither the tree nor the venv.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    python = str(venv / "bin" / "python")
    package, decoder, capture, message, frames = _probe(python, CLEAN_ENV, elsewhere)
    installed = os.path.dirname(package)
    assert package.startswith(str(venv)) and "site-packages" in package
    assert os.path.dirname(decoder) == os.path.dirname(capture) == installed
    assert message == "Control_ACK_Messages" and int(frames) > 0
    for library in (decoder, capture):
        dynamic = subprocess.run(["readelf", "-d", library], capture_output=True, text=True, check=True).stdout
        assert "(RUNPATH)" not in dynamic or "[$ORIGIN]" in dynamic, dynamic
    # The variables stay overrides.
    env = dict(CLEAN_ENV, WLANDEC_LIBRARY=os.path.abspath(os.environ["WLANDEC_LIBRARY"]),
               WLANDEC_CAPTURE_LIBRARY=os.path.abspath(os.environ["WLANDEC_CAPTURE_LIBRARY"]))
    _, decoder, capture, message, _ = _probe(python, env, elsewhere)
    assert os.path.samefile(decoder, os.environ["WLANDEC_LIBRARY"])
    assert os.path.samefile(capture, os.environ["WLANDEC_CAPTURE_LIBRARY"])
    _check_dask(python, CLEAN_ENV, str(venv / "bin" / "wlandec-dask"), elsewhere)


def _check_dask(python, env, script, cwd):
    """wlandec.dask imports beside the package, and the wlandec-dask command
    (given no PYTHONPATH) runs and names the package it ran."""
    done = subprocess.run([python, "-c", "import wlandec.dask; print(wlandec.dask.__file__)"], env=env, cwd=cwd,
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert os.path.dirname(done.stdout.strip()) == os.path.dirname(_probe(python, env, cwd)[0])
    bare = {k: v for k, v in env.items() if k != "PYTHONPATH"}
    done = subprocess.run([script, "--help"], env=bare, cwd=cwd, capture_output=True, text=True, check=False)
    assert done.returncode == 0 and "stats" in done.stdout and "frames" in done.stdout, done.stdout + done.stderr


def _installed_site(prefix):
    for root, dirs, files in os.walk(prefix):
        if os.path.basename(root) == "wlandec" and "_install.py" in files:
            return os.path.dirname(root)
    return None


@needs_capture
@pytest.mark.skipif(not os.path.exists(os.path.join(BUILD_DIR, "python", "_install.py")),
                    reason="the build has no python/ folder (add_subdirectory(python))")
def test_cmake_install_finds_its_libraries(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", str(prefix)], check=True, capture_output=True)
    # A prefix moved after the install still works: the path is relative.
    moved = tmp_path / "moved"
    prefix.rename(moved)
    site = _installed_site(moved)
    assert site, f"no package installed under {moved}"
    package, decoder, capture, message, frames = _probe(sys.executable, dict(CLEAN_ENV, PYTHONPATH=site), tmp_path)
    assert package.startswith(site)
    for path in (decoder, capture):
        assert os.path.realpath(path).startswith(os.path.realpath(moved)), path
    assert message == "Control_ACK_Messages" and int(frames) > 0
    # Every module of the package, and the command.
    assert sorted(n for n in os.listdir(os.path.join(site, "wlandec")) if n.endswith(".py")) == sorted(
        [n for n in os.listdir(os.path.join(SOURCE_DIR, "python", "wlandec")) if n.endswith(".py")] + ["_install.py"])
    _check_dask(sys.executable, dict(CLEAN_ENV, PYTHONPATH=site), str(moved / "bin" / "wlandec-dask"), tmp_path)
