"""`pip install ./python` builds the two C libraries the package calls and
puts them inside it, so that `import wlandec` loads them from the package's
own folder: no other build, no environment variable (which still win when
set, see wlandec/_native.py).

The libraries are built by the project's own CMake (the folder above this
one) in setuptools' build folder, the two library targets only; a second
install reuses that build and compiles only what changed.
``CMAKE_BUILD_PARALLEL_LEVEL`` sets the compile jobs (default: the cores),
``CMAKE`` the cmake program. Everything else is in pyproject.toml.
"""

from __future__ import annotations

import os
import shutil
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
# CMake target, and the file the package loads (the library's soname).
LIBRARIES = (("wlandec", "libwlandec.so.0"), ("wlandec_capture_library", "libwlandec-capture.so.0"))


def _run(command: list) -> None:
    print("wlandec:", " ".join(command), flush=True)
    subprocess.run(command, check=True)


class BuildWithLibraries(build_py):
    """build_py, then the C libraries built and copied into the package."""

    def run(self) -> None:
        super().run()
        if not os.path.isfile(os.path.join(SOURCE, "CMakeLists.txt")) or \
                not os.path.isfile(os.path.join(SOURCE, "include", "wlandec", "capture.h")):
            raise RuntimeError(f"wlandec: the C sources are not at {SOURCE}: install from the project's tree "
                               "(pip install ./python), which builds the libraries with CMake")
        cmake = os.environ.get("CMAKE", "cmake")
        build = os.path.join(os.path.abspath(self.get_finalized_command("build").build_temp), "wlandec-cmake")
        _run([cmake, "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DWLANDEC_BUILD_TESTS=OFF",
              "-DWLANDEC_BUILD_TOOLS=ON", "-DWLANDEC_BUILD_PYTHON=OFF",
              # The libraries as they are installed: the capture library's
              # RUNPATH is $ORIGIN, not this build folder.
              "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON"])
        command = [cmake, "--build", build, "--target"] + [target for target, _ in LIBRARIES]
        if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
            command += ["--parallel", str(os.cpu_count() or 1)]
        _run(command)
        found = {}
        for folder, _, files in os.walk(build):
            for _, name in LIBRARIES:
                if name in files:
                    found.setdefault(name, os.path.realpath(os.path.join(folder, name)))
        package = os.path.join(self.build_lib, "wlandec")
        for target, name in LIBRARIES:
            if name not in found:
                raise RuntimeError(f"wlandec: the build of {target} made no {name} under {build}")
            target_path = os.path.join(package, name)
            if os.path.lexists(target_path):
                os.unlink(target_path)
            shutil.copyfile(found[name], target_path)
            os.chmod(target_path, 0o755)


class BinaryDistribution(Distribution):
    """A package with libraries for one platform: a platform wheel, installed
    into platlib."""

    def has_ext_modules(self) -> bool:
        return True


setup(cmdclass={"build_py": BuildWithLibraries}, distclass=BinaryDistribution)
