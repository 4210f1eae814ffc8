"""vexil from Python: the palette's kernels over NumPy arrays, and the
simulator as a library.

Kernels of the palette (libvexil_c): genint, modpsk, modqam, demodpsk,
demodqam, comp, noiseblk, cwr, and seed_shared for the blocks' shared
random source.  Companion kernels (libvexil_lib): vexil.companion.
Kernels with state: FirFilter, ShiftRegister, Mash, NoiseSource.
Monte-Carlo rates to a target number of errors: vexil.montecarlo.
Diagrams: Diagram (check, run, sweep); the palette: blocks(), describe(name).  Analyses of recorded signals
(spectra, phase noise, eye, EVM, ...): vexil.analyses.  Closed forms: vexil.theory.
Pictures: vexil.plot (needs matplotlib).

Arrays are float64 (taken without a copy when already contiguous
float64); an I/Q pair is a complex128 array, or a tuple (I, Q) of float64
arrays, in and out.  Bad arguments raise ValueError naming the argument.
Kernels release the GIL while they run.
"""
import sys as _sys

from ._vexil import __version__
from ._vexil import (
    DiagramError,
    FirFilter,
    Mash,
    NoiseSource,
    RunError,
    ShiftRegister,
    analyses,
    blocks,
    comp,
    companion,
    cwr,
    demodpsk,
    demodqam,
    describe,
    genint,
    modpsk,
    modqam,
    noiseblk,
    seed_shared,
)
from ._diagram import Diagram, RunResult, SweepTable
from . import montecarlo, theory

_sys.modules[__name__ + ".companion"] = companion
_sys.modules[__name__ + ".analyses"] = analyses

__all__ = [
    "genint", "modpsk", "modqam", "demodpsk", "demodqam", "comp", "noiseblk", "cwr", "seed_shared",
    "companion", "analyses", "FirFilter", "ShiftRegister", "Mash", "NoiseSource",
    "blocks", "describe", "Diagram", "RunResult", "SweepTable", "DiagramError", "RunError", "montecarlo", "theory", "plot",
]


def __getattr__(name):
    # vexil.plot imports matplotlib, which the kernels do not need.
    if name == "plot":
        import importlib

        return importlib.import_module(".plot", __name__)
    raise AttributeError(f"module 'vexil' has no attribute {name!r}")
