"""The companion kernels and the objects that keep their state, against the
C kernels called directly; state carried from call to call."""
import ctypes

import numpy as np
import pytest

import vexil
from vexil import companion
from conftest import complex_of, same_bits

rng = np.random.default_rng(3)
N = 131
X = rng.normal(0, 1, N)
Y = rng.normal(0, 1, N)


def test_complex_kernels(companion_lib, args):
    a, b = complex_of(X, Y), complex_of(Y[::-1].copy(), X[::-1].copy())
    yi, yq = np.zeros(N), np.zeros(N)
    companion_lib.cmplxa_c(args.int(N), args.int(-1), args.real(X), args.real(Y), args.real(b.real.copy()),
                           args.real(b.imag.copy()), args.real(yi), args.real(yq))
    assert same_bits(companion.cmplxa(a, b, sign=-1), complex_of(yi, yq))
    companion_lib.cmplxm_c(args.int(N), args.real(X), args.real(Y), args.real(b.real.copy()),
                           args.real(b.imag.copy()), args.real(yi), args.real(yq))
    assert same_bits(companion.cmplxm((X, Y), b), complex_of(yi, yq))


def test_mapping_and_decisions(companion_lib, args):
    u = rng.integers(0, 8, N).astype(float)
    i, q, d = np.zeros(N), np.zeros(N), np.zeros(N)
    companion_lib.modpsk_c(args.int(N), args.int(8), args.real(u), args.real(i), args.real(q))
    assert same_bits(companion.modpsk(u, phases=8), complex_of(i, q))
    companion_lib.demodpsk_c(args.int(N), args.int(8), args.real(X), args.real(Y), args.real(d))
    assert same_bits(companion.demodpsk((X, Y), phases=8), d)
    companion_lib.comp_c(args.int(N), args.double(2.5), args.real(X), args.real(d))
    assert same_bits(companion.comp(X, amplitude=2.5), d)


def test_random_kernels_follow_the_threads_seed(companion_lib, args):
    companion.seed(42)
    z = companion.noiseiq(N, deviation=0.5, mean=1.0)
    g = companion.noiseblk(N, kind=2, spread=3.0)
    s = companion.genint(N, bits=5)
    companion.seed(42)
    i, q, y, k = np.zeros(N), np.zeros(N), np.zeros(N), np.zeros(N)
    companion_lib.noiseiq_c(args.int(N), args.double(0.5), args.double(1.0), args.real(i), args.real(q))
    companion_lib.noiseblk_c(args.int(N), args.int(2), args.double(3.0), args.double(0.0), args.real(y))
    companion_lib.genint_c(args.int(N), args.int(5), args.int(1), args.real(k))
    assert same_bits(z, complex_of(i, q)) and same_bits(g, y) and same_bits(s, k)


def test_rate_change_spreading_and_pumps(companion_lib, args):
    up = (X > 0).astype(float)
    down = (Y > 0).astype(float)
    y = np.zeros(N)
    companion_lib.chargepump_c(args.int(N), args.real(up), args.real(down), args.real(np.full(N, 2.0)),
                               args.int(1), args.real(np.full(N, 3.0)), args.real(np.full(N, 0.1)), args.real(y))
    assert same_bits(companion.chargepump(up, down, source_current=2.0, sink_current=3.0, leakage=0.1, mode=1), y)
    assert np.array_equal(companion.surecht([1.0, 2.0], factor=3, phase=1), [0, 1, 0, 0, 2, 0])
    assert np.array_equal(companion.surecht([1.0, 2.0], factor=2, mode=1), [1, 1, 2, 2])
    assert np.array_equal(companion.sousecht(np.arange(10.0), factor=3, phase=1), [1, 4, 7])
    code = np.array([1.0, -1.0, -1.0, 1.0])
    symbols = np.array([1.0, -1.0, 1.0])
    spread = companion.codinser(symbols, code)
    assert np.array_equal(spread, np.outer(symbols, code).ravel())
    assert np.array_equal(companion.decod(code, spread), symbols)
    out, state = companion.overlaprsr([4.0, 5.0], state=[1.0, 2.0, 3.0])
    assert np.array_equal(out, [1, 2, 3, 4, 5]) and np.array_equal(state, [3, 4, 5])


def test_detectors_update_their_states_in_place():
    sa, sb = np.zeros(2), np.zeros(2)
    up, down = companion.cpf(1, sa, sb)  # reference edge
    assert np.array_equal(up, [1, 1]) and np.array_equal(down, [0, 0]) and np.array_equal(sa, [1, 1])
    companion.cpf(2, sa, sb)  # feedback edge: both high clear
    assert np.array_equal(sa, [0, 0]) and np.array_equal(sb, [0, 0])
    with pytest.raises(ValueError, match="^set_b: "):
        companion.cpf(1, np.zeros(2), np.zeros(3))


def test_fir_filter_keeps_its_state_across_calls(companion_lib, args):
    h = rng.normal(0, 1, 17)
    whole = np.zeros(N)
    companion_lib.nfilter_c(args.int(N), args.int(17), args.real(X), args.real(h), args.real(whole),
                            args.real(np.zeros(17)))
    f = vexil.FirFilter(h)
    pieces = np.concatenate([f(X[:50]), f(X[50:51]), f(X[51:])])
    assert same_bits(pieces, whole)
    assert same_bits(f.state, X[::-1][:17].copy())  # the last inputs, most recent first
    f.reset()
    assert same_bits(f(X), whole)
    y, state = companion.nfilter(X, h)
    assert same_bits(y, whole)
    # the block convolution gives the same samples to rounding, block by block
    first, tail = companion.convolr(X[:64], h)
    second, _ = companion.convolr(X[64:], h, state=tail)
    np.testing.assert_allclose(np.concatenate([first, second]), whole, rtol=0, atol=1e-12)


def test_shift_register_continues_its_sequence():
    # x^5 + x^2 + 1: taps at 2^0 + 2^2, period 31, sixteen chips of -1 per period
    r = vexil.ShiftRegister(stages=5, taps=0b101, register=1)
    chips = np.concatenate([r.chips(10), r.chips(52)])
    whole, reg = companion.mllsrs(62, stages=5, taps=0b101, register=1)
    assert same_bits(chips, whole) and r.register == reg
    assert np.array_equal(chips[:31], chips[31:]) and np.count_nonzero(chips[:31] == -1) == 16
    gold, _, _ = companion.gold(31, stages=5, taps=0b101, taps_two=0b1111, register=1, register_two=1)
    assert set(np.unique(gold)) <= {-1.0, 1.0}


@pytest.mark.parametrize("order", [1, 2, 3])
def test_mash_averages_to_its_input_over_calls(order):
    m = vexil.Mash(order=order, level=1.0)
    x = np.full(4000, 0.3)
    y = np.concatenate([m.modulate(x[:1000]), m.modulate(x[1000:])])
    assert abs(y.mean() - 0.3) < 2e-3
    # past outputs start at zero, so the first order-1 samples may fall between levels
    assert set(np.unique(y[order:])) <= set(np.arange(-(2 ** order - 1), 2 ** order, 2.0))
    # the objects' state is the kernel's own: the same call through the function
    state = np.zeros({1: 1, 2: 3, 3: 6}[order])
    outputs = getattr(companion, f"mash{order}")(x, level=1.0, state=state)
    assert same_bits(outputs[0], y) and same_bits(state, m.state)


def test_noise_sources_draw_from_their_own_seed():
    a, b = vexil.NoiseSource(seed=5, deviation=2.0), vexil.NoiseSource(seed=5, deviation=2.0)
    first = a.complex(100)
    companion.seed(1)
    companion.noiseiq(1000)  # draws of this thread touch neither source
    vexil.NoiseSource(seed=9).real(100)
    assert same_bits(b.complex(100), first)
    assert same_bits(a.real(50, kind=2), b.real(50, kind=2))
    companion.seed(5)
    i, q = np.zeros(100), np.zeros(100)
    assert same_bits(companion.noiseiq(100, deviation=2.0), first)  # the seed's own stream


@pytest.mark.parametrize("call, argument", [
    (lambda: companion.noiseblk(4, kind=3), "kind"),
    (lambda: companion.cw(4, mode=0), "mode"),
    (lambda: companion.mllsrs(4, stages=32, taps=1), "stages"),
    (lambda: companion.nfilter([1.0], []), "coefficients"),
    (lambda: companion.nfilter([1.0], [1.0, 2.0], state=[0.0]), "state"),
    (lambda: companion.cmplxm(np.zeros(3, complex), np.zeros(4, complex)), "b"),
    (lambda: companion.surecht([1.0], factor=0), "factor"),
    (lambda: companion.mash2([0.0], level=1.0, state=np.zeros(2)), "state"),
    (lambda: vexil.FirFilter([[1.0]]), "coefficients"),
    (lambda: vexil.Mash(order=4), "order"),
    (lambda: vexil.NoiseSource(1).complex(-1), "n"),
])
def test_bad_arguments_name_themselves(call, argument):
    with pytest.raises(ValueError, match=f"^{argument}: "):
        call()


def test_objects_hand_out_copies_of_their_state():
    f = vexil.FirFilter([1.0, 1.0])
    f([1.0, 2.0])
    f.state[:] = 100.0
    assert np.array_equal(f([0.0]), [2.0])  # the input before it is still 2
    m = vexil.Mash(order=2)
    m.modulate([0.25])
    before = m.state.copy()
    m.state[:] = 9.0
    assert np.array_equal(m.state, before)


def test_kernels_with_state_arguments_return_what_the_c_kernels_leave(companion_lib, args):
    # carrier: samples and the phase after them
    c, s, phase = np.zeros(N), np.zeros(N), ctypes.c_double(0.25)
    companion_lib.cw_c(args.int(N), args.double(1.5), args.int(3), args.double(0.3), args.real(c), args.real(s),
                       ctypes.byref(phase))
    samples, after = companion.cw(N, amplitude=1.5, step=0.3, mode=3, phase=0.25)
    assert same_bits(samples, complex_of(c, s)) and after == phase.value
    # integrate and dump: outputs and the running sum
    y, total = np.zeros(N), ctypes.c_double(0.5)
    companion_lib.intsym_c(args.int(N), args.int(4), args.int(2), args.double(0.5), args.real(X), args.real(y),
                           ctypes.byref(total))
    got, running = companion.intsym(X, samples_per_symbol=4, last_sample=2, gain=0.5, running_sum=0.5)
    assert same_bits(got, y) and running == total.value
    # two registers: chips and both contents
    chips, s1, s2 = np.zeros(N), ctypes.c_int(5), ctypes.c_int(9)
    companion_lib.gold_c(args.int(7), args.int(N), args.real(chips), ctypes.byref(s1), ctypes.byref(s2),
                         args.int(0b1001), args.int(0b1111))
    got, r1, r2 = companion.gold(N, stages=7, taps=0b1001, taps_two=0b1111, register=5, register_two=9)
    assert same_bits(got, chips) and (r1, r2) == (s1.value, s2.value)
    # the detector with reset delays, at its event-date job
    q = np.array([0.1, -1.0, 0.2])
    sa, sb, sc, ev = np.ones(3), np.ones(3), np.zeros(3), np.full(3, 7.0)
    c_state = [a.copy() for a in (sa, sb, sc, ev)]
    up, down = np.zeros(3), np.zeros(3)
    companion_lib.cpft_c(args.int(3), args.int(0), args.int(3), args.real(q), args.real(c_state[0]),
                         args.real(c_state[1]), args.real(c_state[3]), args.real(up), args.real(down),
                         args.real(c_state[2]))
    companion.cpft(0, 3, q, sa, sb, sc, ev)
    for mine, theirs in zip((sa, sb, sc, ev), c_state):
        assert same_bits(mine, theirs)
