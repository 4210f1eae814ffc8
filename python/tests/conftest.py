"""Shared fixtures: the C libraries called directly through ctypes, beside
the module, so that each kernel's Python call can be held against the C
call on the same inputs."""
import ctypes
import os

import numpy as np
import pytest

import vexil  # first: it makes the host's services global for libvexil_c


def _library_folder():
    build = os.environ.get("VEXIL_BUILD_DIR")
    if build:
        return os.path.join(build, "lib")
    return os.path.join(os.path.dirname(vexil._vexil.__file__), "..", "..", "lib")


@pytest.fixture(scope="session")
def clib():
    return ctypes.CDLL(os.path.join(_library_folder(), "libvexil_c.so"), mode=os.RTLD_LOCAL | os.RTLD_NOW)


@pytest.fixture(scope="session")
def companion_lib():
    return ctypes.CDLL(os.path.join(_library_folder(), "libvexil_lib.so"), mode=os.RTLD_LOCAL | os.RTLD_NOW)


class Args:
    """Arguments by address, as the kernels take them."""

    @staticmethod
    def real(array):
        return np.ascontiguousarray(array, dtype=np.float64).ctypes.data_as(ctypes.POINTER(ctypes.c_double))

    @staticmethod
    def int(value):
        return ctypes.byref(ctypes.c_int(int(value)))

    @staticmethod
    def ints(values):
        a = (ctypes.c_int * len(values))(*[int(v) for v in values])
        return a

    @staticmethod
    def double(value):
        return ctypes.byref(ctypes.c_double(float(value)))


@pytest.fixture
def args():
    return Args


def complex_of(i, q):
    """I + jQ with every bit of both kept (I + 1j*Q loses the sign of a zero Q)."""
    z = np.empty(len(i), dtype=np.complex128)
    z.real = i
    z.imag = q
    return z


def same_bits(a, b):
    """Bit for bit, NaNs and signed zeros included."""
    a = np.ascontiguousarray(a)
    b = np.ascontiguousarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.view(np.uint8).tobytes() == b.view(np.uint8).tobytes()


@pytest.fixture(scope="session")
def source_dir():
    return os.environ.get("VEXIL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.fixture(scope="session")
def vexil_sim():
    build = os.environ.get("VEXIL_BUILD_DIR")
    folder = os.path.join(build, "bin") if build else os.path.join(_library_folder(), "..", "bin")
    return os.path.join(folder, "vexil-sim")


@pytest.fixture(scope="session")
def fake_blocks():
    """The simulator tests' library of recording and failing blocks."""
    path = os.path.join(_library_folder(), "libvexil_sim_fake_blocks.so")
    if not os.path.exists(path):
        pytest.skip("the simulator tests' blocks are not built")
    return path
