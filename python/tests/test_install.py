"""The package as users install it: by pip into a virtual environment made
by Debian's venv, and by the CMake install into a prefix, where it finds
the libraries through the path the install recorded."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, CLEAN, PYTHON_DIR, needs_capture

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


@needs_capture
def test_pip_installs_into_a_debian_venv(tmp_path):
    # Built from a copy: setuptools leaves build/ and egg-info where it builds.
    source = tmp_path / "source"
    shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info",
                                                                      ".pytest_cache"))
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", str(source)],
                         capture_output=True, text=True, check=False, env=CLEAN_ENV)
    assert pip.returncode == 0, pip.stdout + pip.stderr
    env = dict(CLEAN_ENV, WLANDEC_LIBRARY=os.environ["WLANDEC_LIBRARY"],
               WLANDEC_CAPTURE_LIBRARY=os.environ["WLANDEC_CAPTURE_LIBRARY"])
    package, decoder, capture, message, frames = _probe(str(venv / "bin" / "python"), env, tmp_path)
    assert package.startswith(str(venv)) and "site-packages" in package
    assert os.path.samefile(decoder, os.environ["WLANDEC_LIBRARY"])
    assert os.path.samefile(capture, os.environ["WLANDEC_CAPTURE_LIBRARY"])
    assert message == "Control_ACK_Messages" and int(frames) > 0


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
