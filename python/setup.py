"""Builds the package with the libraries it carries.  CMake builds
libq32txtur, the host stand-ins it loads and libq32txtur-py from the source
tree around this folder; the package gets them beside its modules (each
finds its neighbours through $ORIGIN), with q32tex's presets and the
licence, so that it needs no PYTHONPATH or LD_LIBRARY_PATH wherever pip
puts it.

Environment: Q32TXTUR_SOURCE, the source tree (default: this folder's
parent); Q32TXTUR_BUILD_DIR, CMake's build folder (default: inside
setuptools' build folder), kept so that another build only rebuilds what
changed; CMAKE_BUILD_PARALLEL_LEVEL, the compile jobs (default: the
processors); CMAKE_GENERATOR.
"""

import glob
import os
import re
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: setup.py builds no wheel either
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.environ.get("Q32TXTUR_SOURCE") or os.path.join(HERE, ".."))
LIBRARIES = ("q32txtur", "q32txtur-hostbase", "q32txtur-hostcomm", "q32txtur-globalmem",
             "q32txtur-py")


def version():
    with open(os.path.join(SOURCE, "include", "q32txtur.h"), encoding="utf-8") as f:
        found = re.search(r'#define Q32TXTUR_VERSION_STRING "([^"]+)"', f.read())
    if not found:
        raise RuntimeError("no version in %s/include/q32txtur.h" % SOURCE)
    return found.group(1)


def cmake_build(folder):
    """Configures (once) and builds the libraries; the libraries get the
    $ORIGIN run path of an installed tree."""
    if not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        generator = [] if os.environ.get("CMAKE_GENERATOR") or not shutil.which("ninja") \
            else ["-G", "Ninja"]
        subprocess.run(["cmake", "-S", SOURCE, "-B", folder, *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON",
                        "-DQ32_GIMP=OFF", "-DQ32_TESTS=OFF", "-DQ32_BENCH=OFF"], check=True)
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else [str(os.cpu_count() or 1)]
    subprocess.run(["cmake", "--build", folder, "--target", "q32py", "--parallel", *jobs],
                   check=True)


class BuildWithLibraries(build_py):
    """build_py, then the libraries, presets and licence into the package."""

    def run(self):
        super().run()
        build = self.get_finalized_command("build")
        folder = os.path.abspath(os.environ.get("Q32TXTUR_BUILD_DIR") or
                                 os.path.join(build.build_temp, "cmake"))
        cmake_build(folder)
        package = os.path.join(self.build_lib, "q32txtur")
        for name in LIBRARIES:
            shutil.copy(os.path.join(folder, "bin", "lib%s.so.0" % name), package)
        presets = os.path.join(package, "presets")
        os.makedirs(presets, exist_ok=True)
        for path in glob.glob(os.path.join(SOURCE, "tools", "presets", "*.preset")):
            shutil.copy(path, presets)
        shutil.copy(os.path.join(SOURCE, "LICENSE"), package)
        with open(os.path.join(package, "_install.py"), "w", encoding="utf-8") as f:
            f.write("# Made by setup.py: the libraries and the presets inside the package.\n"
                    'LIBDIR = "."\nPRESETS = "presets"\nVERSION = "%s"\n' % version())


class PlatformDistribution(Distribution):
    """The package carries shared libraries: it is built for one platform."""

    def has_ext_modules(self):
        return True


commands = {"build_py": BuildWithLibraries}
if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """A wheel for this platform and any Python 3: none of the libraries
        is an extension module."""

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = PlatformWheel

setup(version=version(), cmdclass=commands, distclass=PlatformDistribution)
