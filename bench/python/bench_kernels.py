"""Python's cost over the kernels (not part of CI; Google Benchmark cannot
time Python).

1. A kernel's Python call on 10^6 symbols against the same kernel called
   directly (ctypes on preallocated buffers, a microsecond of call on top of
   the C loop): the wrapper's checks and conversions should cost under 5 %.
2. A QPSK Monte-Carlo through the kernels from Python against the same loop
   written with NumPy alone (its generator, trigonometry and angle
   decision).

    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_kernels.py [--repeat R]
(taskset -c N for steadier figures on a shared machine.)
"""
import argparse
import ctypes
import os
import timeit

import numpy as np

import vexil
from vexil import companion

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--repeat", type=int, default=15)
parser.add_argument("--symbols", type=int, default=1_000_000)
args = parser.parse_args()

library = os.path.join(os.path.dirname(vexil._vexil.__file__), "..", "..", "lib", "libvexil_c.so")
clib = ctypes.CDLL(library, mode=os.RTLD_LOCAL | os.RTLD_NOW)
n = args.symbols


def pointer(a):
    return a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))


def best(call, number):
    return min(timeit.repeat(call, number=number, repeat=args.repeat)) / number


rng = np.random.default_rng(1)
symbols = rng.integers(0, 4, n).astype(float)
i, q, decided = np.empty(n), np.empty(n), np.empty(n)
vexil.modpsk(symbols, out=(i, q))
i += rng.normal(0, 0.3, n)
q += rng.normal(0, 0.3, n)
phases = np.full(n, 4, dtype=np.int32)
count = ctypes.c_int(n)
amplitude = np.ones(n)

print(f"1. one call on {n} symbols (best of {args.repeat}), ns a symbol")
print(f"{'kernel':<34}{'C':>8}{'Python':>9}{'ratio':>8}")
cases = [
    ("demodpskv_c, QPSK, pair in", lambda: clib.demodpskv_c(ctypes.byref(count), phases.ctypes.data_as(
        ctypes.POINTER(ctypes.c_int)), pointer(i), pointer(q), pointer(decided)),
     lambda: vexil.demodpsk((i, q), phases=4, out=decided)),
    ("modpskv_c, QPSK, pair out", lambda: clib.modpskv_c(ctypes.byref(count), phases.ctypes.data_as(
        ctypes.POINTER(ctypes.c_int)), pointer(symbols), pointer(i), pointer(q)),
     lambda: vexil.modpsk(symbols, phases=4, out=(i, q))),
    ("compv_c", lambda: clib.compv_c(ctypes.byref(count), pointer(amplitude), pointer(i), pointer(decided)),
     lambda: vexil.comp(i, amplitude=1.0, out=decided)),
]
for name, c_call, python_call in cases:
    number = 20
    # in turns, so that a busy moment of the machine meets both
    c_times, p_times = [], []
    for _ in range(args.repeat):
        c_times.append(timeit.timeit(c_call, number=number) / number)
        p_times.append(timeit.timeit(python_call, number=number) / number)
    c, p = min(c_times), min(p_times)
    print(f"{name:<34}{c / n * 1e9:8.3f}{p / n * 1e9:9.3f}{p / c:8.3f}")


def through_kernels(total, block=1 << 16, sigma=0.3):
    popcount = np.array([0, 1, 1, 2])
    sent, decided = np.empty(block), np.empty(block)
    pair, noise = (np.empty(block), np.empty(block)), (np.empty(block), np.empty(block))
    errors = 0
    for _ in range(total // block):
        vexil.genint(block, bits=2, format=1, out=sent)
        vexil.modpsk(sent, phases=4, out=pair)
        companion.noiseiq(block, deviation=sigma, out=noise)
        companion.cmplxa(pair, noise, out=noise)
        vexil.demodpsk(noise, phases=4, out=decided)
        errors += popcount[sent.astype(np.int64) ^ decided.astype(np.int64)].sum()
    return errors


def numpy_alone(total, block=1 << 16, sigma=0.3):
    generator = np.random.default_rng(1)
    popcount = np.array([0, 1, 1, 2])
    errors = 0
    for _ in range(total // block):
        sent = generator.integers(0, 4, block)
        angle = (2 * sent + 1) * np.pi / 4
        i = np.cos(angle) + generator.normal(0, sigma, block)
        q = -np.sin(angle) + generator.normal(0, sigma, block)
        theta = np.arctan2(-q, i)
        theta[theta < 0] += 2 * np.pi
        decided = np.floor(theta * 4 / (2 * np.pi)).astype(np.int64)
        errors += popcount[sent ^ decided].sum()
    return errors


def through_driver(total, block=1 << 16):
    from vexil import montecarlo

    return montecarlo.ber(montecarlo.psk_link(4.0), 2, errors=total, max_bits=2 * total, block=block)


total = 1 << 22
k = best(lambda: through_kernels(total), 1)
d = best(lambda: through_driver(total), 1)
p = best(lambda: numpy_alone(total), 1)
print(f"\n2. QPSK Monte-Carlo, {total} symbols in blocks of 65536 (best of {args.repeat}), ns a symbol")
print(f"through the kernels {k / total * 1e9:7.2f}   NumPy alone {p / total * 1e9:7.2f}   "
      f"kernels {p / k:.1f}x faster")
print(f"through vexil.montecarlo.ber (its psk_link, bit errors counted in C++) {d / total * 1e9:7.2f}   "
      f"{p / d:.1f}x faster than NumPy alone")
