"""Kernels from several threads: the GIL released while a kernel runs,
per-thread generators, and no reference or memory kept by a call."""
import sys
import threading
import tracemalloc

import numpy as np
import pytest

import vexil
from vexil import companion
from conftest import same_bits


def python_ran_inside(kernel_call):
    """Whether another thread ran Python code while kernel_call ran.  The
    switch interval is made so long that the calling thread never hands the
    GIL over by itself: the other thread runs only if the kernel lets go."""
    go = threading.Event()
    inside = {"kernel": False, "seen": False}

    def other():
        go.wait()
        inside["seen"] = inside["kernel"]

    t = threading.Thread(target=other)
    t.start()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        go.set()
        inside["kernel"] = True
        kernel_call()
        inside["kernel"] = False
        seen = inside["seen"]
    finally:
        sys.setswitchinterval(interval)
        inside["kernel"] = False
        t.join()
    return seen


@pytest.mark.parametrize("kernel", [
    lambda x, h: vexil.FirFilter(h)(x),
    lambda x, h: companion.nfilter(x, h),
    lambda x, h: vexil.noiseblk(deviation=np.ones(len(x))),
    lambda x, h: vexil.demodpsk((x, x), phases=8),
])
def test_kernels_release_the_gil(kernel):
    # A kernel long enough for the other thread to wake; longer, and again,
    # if not (a loaded machine may wake it late).
    for size in (1 << 18, 1 << 20, 1 << 22, 1 << 22, 1 << 22):
        x, h = np.ones(size), np.ones(32)
        if python_ran_inside(lambda: kernel(x, h)):
            return
    pytest.fail("no other thread ran while the kernel ran: the GIL was held")


def test_two_threads_draw_their_own_streams_at_once():
    def draws(seed):
        companion.seed(seed)
        vexil.seed_shared(seed)
        return companion.noiseiq(20000), vexil.genint(20000, bits=8)

    alone = [draws(s) for s in (1, 2)]
    got = [None, None]

    def worker(k):
        got[k] = draws(k + 1)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (a_noise, a_symbols), (g_noise, g_symbols) in zip(alone, got):
        assert same_bits(a_noise, g_noise) and same_bits(a_symbols, g_symbols)


def test_calls_keep_no_reference_and_no_memory():
    x = np.linspace(-1, 1, 64)
    out = np.empty(64)
    pair = (np.empty(64), np.empty(64))
    f = vexil.FirFilter(np.ones(8))

    def calls():
        vexil.demodpsk(vexil.modpsk(x, phases=8), phases=8)
        vexil.modpsk(x, out=pair)
        vexil.comp(x, out=out)
        f(x, out=out)
        companion.noiseiq(64, out=pair)
        try:
            vexil.comp(x, amplitude=[1.0, 2.0])
        except ValueError:
            pass

    calls()  # first calls load and cache what they need
    counts = [sys.getrefcount(a) for a in (x, out, pair[0], pair[1], f)]
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    for _ in range(100000 // 6):
        calls()
    after = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    assert [sys.getrefcount(a) for a in (x, out, pair[0], pair[1], f)] == counts
    assert after - before < 64 * 1024


def peak_memory_of(call):
    tracemalloc.start()
    tracemalloc.reset_peak()
    base = tracemalloc.get_traced_memory()[0]
    call()
    peak = tracemalloc.get_traced_memory()[1] - base
    tracemalloc.stop()
    return peak


def test_contiguous_float64_inputs_are_not_copied():
    n = 1 << 20
    x, out, pair = np.ones(n), np.empty(n), (np.ones(n), np.ones(n))
    copy = 8 * n
    assert peak_memory_of(lambda: vexil.comp(x, out=out)) < copy // 8
    assert peak_memory_of(lambda: vexil.demodpsk(pair, out=out)) < copy // 8
    assert peak_memory_of(lambda: vexil.FirFilter(np.ones(4))(x, out=out)) < copy // 8
    # what the measure sees: a strided input is copied once
    strided = np.ones(2 * n)[::2]
    assert peak_memory_of(lambda: vexil.comp(strided, out=out)) >= copy
