"""Builds tarnmetadata for the interpreter that runs it, with the project's CMake build (see
pyproject.toml). The module and the shared library it links go into the package together:
the module finds the library beside itself."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent
VERSION = re.search(r"project\(TarnMetadataRetriever VERSION ([0-9.]+)",
                    (SOURCE / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    """Configures a build of the library and the module for sys.executable, builds the module,
    and copies it and the library into the package."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}",
                        "-DTARN_BUILD_TESTS=OFF", "-DTARN_MAN_PAGES=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_tarnmetadata", "-j", jobs],
                       check=True)
        module = pathlib.Path(self.get_ext_fullpath(ext.name))
        module.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "python" / "tarnmetadata" / module.name, module)
        shutil.copyfile((build / "libtarnmetadataretriever.so").resolve(),
                        module.parent / f"libtarnmetadataretriever.so.{VERSION.split('.')[0]}")


setup(
    name="tarnmetadata",
    version=VERSION,
    description="Reads the metadata of Tarn video files",
    packages=["tarnmetadata"],
    package_data={"tarnmetadata": ["py.typed", "_tarnmetadata.pyi"]},
    ext_modules=[Extension("tarnmetadata._tarnmetadata", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
