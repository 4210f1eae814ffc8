"""cmake --install puts a package that imports and runs from its prefix,
away from the build tree."""
import os
import subprocess
import sys

import pytest


def test_the_installed_package_imports_and_runs(tmp_path):
    build = os.environ.get("VEXIL_BUILD_DIR")
    packages = os.environ.get("VEXIL_PYTHON_INSTALL_DIR")
    if not build or not packages:
        pytest.skip("run by ctest, which names the build")
    prefix = tmp_path / "prefix"
    done = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    check = ("import vexil, numpy as np; "
             "assert vexil.demodpsk(vexil.modpsk(np.arange(4.0))).tolist() == [0, 1, 2, 3]; "
             "print(vexil._vexil.__file__)")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(prefix / packages)
    done = subprocess.run([sys.executable, "-c", check], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(str(prefix))
