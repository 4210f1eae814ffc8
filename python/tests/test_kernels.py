"""The palette's kernels from Python against the same kernels called in C
on the same inputs, bit for bit; the arguments they refuse."""
import ctypes
import os

import numpy as np
import pytest

import vexil
from conftest import complex_of, same_bits

rng = np.random.default_rng(7)
N = 257  # odd, past any vector width
SYMBOLS = rng.integers(0, 64, N).astype(float)
# points everywhere, axes, signed zeros and a NaN among them
I = np.concatenate([rng.normal(0, 2, N - 5), [0.0, -0.0, 1.0, -1.0, np.nan]])
Q = np.concatenate([rng.normal(0, 2, N - 5), [-0.0, 0.0, -0.0, 0.0, 1.0]])


def c_map(clib, args, name, order):
    i, q = np.zeros(N), np.zeros(N)
    getattr(clib, name)(args.int(N), args.ints([order] * N), args.real(SYMBOLS), args.real(i), args.real(q))
    return complex_of(i, q), i, q


@pytest.mark.parametrize("function, kernel, order_name, order", [
    (vexil.modpsk, "modpskv_c", "phases", 4),
    (vexil.modpsk, "modpskv_c", "phases", 8),
    (vexil.modqam, "modqamv_c", "bits", 4),
    (vexil.modqam, "modqamv_c", "bits", 5),
])
def test_mappers_give_the_c_kernels_points(clib, args, function, kernel, order_name, order):
    expected, i, q = c_map(clib, args, kernel, order)
    assert same_bits(function(SYMBOLS, **{order_name: order}), expected)
    # the pair form writes the kernel's own outputs
    pair = (np.empty(N), np.empty(N))
    got = function(SYMBOLS, **{order_name: order}, out=pair)
    assert got[0] is pair[0] and same_bits(pair[0], i) and same_bits(pair[1], q)


@pytest.mark.parametrize("function, kernel, order_name, order", [
    (vexil.demodpsk, "demodpskv_c", "phases", 4),
    (vexil.demodpsk, "demodpskv_c", "phases", 16),
    (vexil.demodqam, "demodqamv_c", "bits", 6),
])
def test_demappers_give_the_c_kernels_decisions(clib, args, function, kernel, order_name, order):
    expected = np.zeros(N)
    getattr(clib, kernel)(args.int(N), args.ints([order] * N), args.real(I), args.real(Q), args.real(expected))
    for signal in (complex_of(I, Q), (I, Q)):
        assert same_bits(function(signal, **{order_name: order}), expected)


def test_orders_per_entry(clib, args):
    phases = rng.choice([2, 4, 8, 16], N)
    i, q = np.zeros(N), np.zeros(N)
    clib.modpskv_c(args.int(N), args.ints(phases), args.real(SYMBOLS), args.real(i), args.real(q))
    assert same_bits(vexil.modpsk(SYMBOLS, phases=phases), complex_of(i, q))


def test_sign_decision(clib, args):
    amplitude = rng.uniform(0.5, 2, N)
    expected = np.zeros(N)
    clib.compv_c(args.int(N), args.real(amplitude), args.real(I), args.real(expected))
    assert same_bits(vexil.comp(I, amplitude=amplitude), expected)


def test_random_kernels_draw_what_the_c_kernels_draw_from_the_same_seed(clib, args):
    bits, fmt = rng.integers(1, 16, N), rng.integers(0, 3, N)
    vexil.seed_shared(12345)
    got = vexil.genint(bits=bits, format=fmt)
    vexil.seed_shared(12345)
    expected = np.zeros(N)
    clib.genintv_c(args.int(N), args.ints(bits), args.ints(fmt), args.real(expected))
    assert same_bits(got, expected)

    dev, mean = rng.uniform(0.1, 3, N), rng.normal(0, 1, N)
    vexil.seed_shared(99)
    got = vexil.noiseblk(deviation=dev, mean=mean, mode=2)
    vexil.seed_shared(99)
    c, s = np.zeros(N), np.zeros(N)
    clib.noiseblkv_c(args.int(N), args.int(2), args.real(dev), args.real(mean), args.real(c), args.real(s))
    assert same_bits(got, complex_of(c, s))


def test_carrier_returns_its_phase(clib, args):
    samples, phase = vexil.cwr(100, amplitude=2.0, step=0.1, mode=2, phase=0.5)
    expected, p = np.zeros(100), ctypes.c_double(0.5)
    clib.cwr_c(args.int(100), args.double(2.0), args.int(2), args.double(0.1), args.real(expected), ctypes.byref(p))
    assert same_bits(samples, expected) and phase == p.value


def test_known_points():
    # symbol k at angle -(2k+1)pi/4; levels -3 ... 3 of 16-QAM, low bits on I
    np.testing.assert_allclose(vexil.modpsk([0, 1, 2, 3]),
                               np.array([1 - 1j, -1 - 1j, -1 + 1j, 1 + 1j]) / np.sqrt(2), atol=1e-15)
    assert np.array_equal(vexil.modqam([0, 3, 12, 15]), [-3 - 3j, 3 - 3j, -3 + 3j, 3 + 3j])
    assert np.array_equal(vexil.demodqam(vexil.modqam(np.arange(16))), np.arange(16))


def test_no_copy_of_contiguous_float64_and_outputs_written_in_place():
    x = np.zeros(8)
    out = np.empty(8)
    assert vexil.comp(x, out=out) is out
    assert np.array_equal(out, np.ones(8))
    # a read-only input will do; a strided one is taken through a copy
    x.setflags(write=False)
    assert np.array_equal(vexil.comp(x), np.ones(8))
    assert np.array_equal(vexil.comp(np.arange(-8.0, 8.0)[::2]), np.where(np.arange(-8, 8, 2) < 0, -1.0, 1.0))
    assert np.array_equal(vexil.demodpsk(np.array([1 - 1j], dtype=np.complex64)), [0.0])


@pytest.mark.parametrize("call, argument", [
    (lambda: vexil.modpsk([[0, 1]]), "symbols"),
    (lambda: vexil.modpsk(["a"]), "symbols"),
    (lambda: vexil.modpsk([1j]), "symbols"),
    (lambda: vexil.modpsk(None), "symbols"),
    (lambda: vexil.modpsk([0, 1], phases=[4, 4, 4]), "phases"),
    (lambda: vexil.modpsk([0, 1], phases=4.5), "phases"),
    (lambda: vexil.modpsk([0, 1], phases=2 ** 40), "phases"),
    (lambda: vexil.modpsk([0, 1], out=np.empty(2)), "out"),
    (lambda: vexil.modpsk([0, 1], out=(np.empty(2), np.empty(3))), "out"),
    (lambda: (lambda a: vexil.modpsk([0, 1], out=(a, a)))(np.empty(2)), "out"),
    (lambda: vexil.demodpsk((np.zeros(3), np.zeros(4))), "signal"),
    (lambda: vexil.demodpsk("x"), "signal"),
    (lambda: vexil.comp(np.zeros(4), out=np.zeros(4, dtype=np.float32)), "out"),
    (lambda: vexil.comp(np.zeros(4), out=np.zeros(8)[::2]), "out"),
    (lambda: vexil.genint(bits=1, format=1), "n"),
    (lambda: vexil.genint(4, bits=[1, 2]), "bits"),
    (lambda: vexil.genint(-1), "n"),
    (lambda: vexil.noiseblk(4, mode=3), "mode"),
    (lambda: vexil.cwr(4, mode=3), "mode"),
])
def test_bad_arguments_name_themselves(call, argument):
    with pytest.raises(ValueError, match=f"^{argument}: "):
        call()


@pytest.mark.parametrize("function, block", [
    (vexil.modpsk, "modpsk"), (vexil.demodqam, "demodqam"), (vexil.genint, "genint"),
    (vexil.noiseblk, "noiseblk"), (vexil.companion.nfilter, "nfilter"), (vexil.companion.mash3, "mash"),
])
def test_docstrings_show_the_blocks_parameters_from_the_catalogue(source_dir, function, block):
    import glob
    import json

    entries = {e["name"]: e for f in glob.glob(os.path.join(source_dir, "catalogue", "*.json"))
               for e in json.load(open(f))["exports"]}
    doc = function.__doc__
    assert doc.startswith(function.__name__ + "(")
    for p in entries[block]["params"]:
        assert f"    {p['name']}: {p['meaning']}" in doc


def test_one_number_for_all_entries_whatever_the_calls_before():
    # one number is repeated into a buffer each thread keeps: calls of other
    # numbers and lengths in between must not leave theirs in it
    for n, phases in [(10, 4), (5, 8), (20, 4), (20, 16), (3, 16), (40, 16)]:
        u = SYMBOLS[:n]
        assert same_bits(vexil.modpsk(u, phases=phases), vexil.modpsk(u, phases=np.full(n, phases)))
        assert same_bits(vexil.modpsk(u, phases=phases), vexil.modpsk(u, phases=np.full(n, phases, np.int32)))
    for n, dev in [(6, 1.0), (3, 2.0), (9, 1.0)]:
        vexil.seed_shared(5)
        a = vexil.noiseblk(n, deviation=dev, mean=0.5)
        vexil.seed_shared(5)
        assert same_bits(a, vexil.noiseblk(deviation=np.full(n, dev), mean=np.full(n, 0.5)))


def test_a_list_of_two_complex_numbers_is_two_points_and_a_tuple_is_a_pair():
    assert np.array_equal(vexil.demodpsk([1 - 1j, -1 + 1j]), [0.0, 2.0])
    assert np.array_equal(vexil.demodpsk(([1.0, -1.0], [-1.0, 1.0])), [0.0, 2.0])
