"""The closed forms against the examples' own formulas and against the
kernels' Monte-Carlo; the plot helpers draw what the analyses give."""
import os

import matplotlib

matplotlib.use("Agg")

import numpy as np
import pytest

import vexil
import vexil.plot
from vexil import analyses, companion, theory


def test_the_examples_theories_are_the_same_numbers(source_dir):
    db = [0.0, 3.0, 6.0, 9.0]
    qpsk = vexil.Diagram(os.path.join(source_dir, "examples", "qpsk_ber.json")).sweep("EbN0dB", db, {"frames": 1})
    np.testing.assert_allclose(theory.psk_ber(db, phases=4), qpsk["theory"], rtol=1e-14)
    qam = vexil.Diagram(os.path.join(source_dir, "examples", "qam16_ber.json")).sweep("EbN0dB", db, {"frames": 1})
    np.testing.assert_allclose(theory.qam_ber(db, bits=4), qam["theory"], rtol=1e-14)


def test_gray_and_natural_forms():
    p = 0.5 * np.vectorize(__import__("math").erfc)(np.sqrt(10 ** (np.arange(10) / 10)))
    assert np.array_equal(theory.psk_ber(np.arange(10), 2), p)
    assert np.array_equal(theory.psk_ber(np.arange(10), 4, "gray"), p)
    # natural binary order costs more than Gray: 1.5 bits a neighbour for QPSK, 11/7 for 8 levels
    assert np.all(theory.psk_ber(8, 8) > theory.psk_ber(8, 8, "gray"))
    np.testing.assert_allclose(theory.qam_ber(20, 6) / theory.qam_ber(20, 6, "gray"), 11 / 7)


def monte_carlo(mapper, demapper, order, bits, ebn0_db, energy, n, decide=None):
    vexil.seed_shared(11)
    companion.seed(11)
    sent = vexil.genint(n, bits=bits, format=1)
    sigma = np.sqrt(energy / bits / (2 * 10 ** (ebn0_db / 10)))
    received = mapper(sent, order) + companion.noiseiq(n, deviation=sigma)
    if decide is not None:
        received = decide(received)
    return analyses.symbol_errors(sent, demapper(received, order), bits)["ber"]


def test_closed_forms_meet_the_kernels_monte_carlo():
    psk8 = monte_carlo(vexil.modpsk, vexil.demodpsk, 8, 3, 10.0, 1.0, 200000)
    assert psk8 == pytest.approx(float(theory.psk_ber(10.0, 8)), rel=0.15)

    def nearest_level(z, m=7):  # odd levels -7 ... 7 on both axes
        level = lambda v: np.clip(2 * np.round((v + m) / 2) - m, -m, m)
        return level(z.real) + 1j * level(z.imag)

    qam64 = monte_carlo(vexil.modqam, vexil.demodqam, 6, 6, 14.0, 42.0, 100000, nearest_level)
    assert qam64 == pytest.approx(float(theory.qam_ber(14.0, 6)), rel=0.15)


@pytest.mark.parametrize("call, argument", [
    (lambda: theory.psk_ber(1, 6), "phases"),
    (lambda: theory.qam_ber(1, 5), "bits"),
    (lambda: theory.psk_ber(1, 4, "grey"), "mapping"),
])
def test_theory_refuses_what_it_has_no_form_for(call, argument):
    with pytest.raises(ValueError, match=f"^{argument}: "):
        call()


def test_plots_return_axes_showing_the_analyses():
    import matplotlib.pyplot as plt

    x = np.sin(2 * np.pi * 0.1 * np.arange(4096)) + 0.01 * np.cos(np.arange(4096))
    ax = vexil.plot.psd(x, segment=256)
    s = analyses.psd(x, segment=256)
    line = ax.lines[0]
    assert np.array_equal(line.get_xdata(), s["frequency"])
    assert np.array_equal(line.get_ydata(), 10 * np.log10(s["density"]))

    wave = np.repeat(vexil.comp(np.random.default_rng(1).normal(size=200)), 4)
    ax = vexil.plot.eye(wave, 4)
    assert f"eye opening {analyses.eye(wave, 4)['opening']:.3g}" in ax.get_title()

    table = vexil.SweepTable({"EbN0dB": np.array([0.0, 2.0, 4.0]), "ber": np.array([0.1, 0.0, 0.01]),
                              "theory": np.array([0.1, 0.04, 0.01])}, ["", "", ""])
    ax = vexil.plot.ber(table)
    assert list(ax.lines[0].get_xdata()) == [0.0, 4.0]  # a rate of 0 has no place on the log axis
    assert ax.get_yscale() == "log"

    table = vexil.SweepTable({"EbN0dB": np.array([0.0, 2.0]), "ber": np.array([0.1, 0.01]),
                              "ber_low": np.array([0.08, 0.005]), "ber_high": np.array([0.13, 0.02])}, ["", ""])
    ax = vexil.plot.ber(table)
    bars = ax.containers[0].lines[2][0].get_segments()  # the interval of each point
    assert [tuple(b[:, 1]) for b in bars] == [(0.08, 0.13), (0.005, 0.02)]

    ax = vexil.plot.constellation(vexil.modpsk(np.arange(8), 8), ideal=analyses.psk_points(8))
    assert len(ax.collections) == 2

    phase = np.cumsum(np.random.default_rng(2).normal(size=8192)) * 1e-3
    ax = vexil.plot.phase_noise(phase, sample_rate=1e6, segment=1024)
    p = analyses.phase_noise(phase, sample_rate=1e6, segment=1024)
    assert np.array_equal(ax.lines[0].get_ydata(), p["level"])
    plt.close("all")


def test_analyses_refuse_bad_records_with_their_reason():
    with pytest.raises(ValueError, match="segment"):
        analyses.psd(np.zeros(10), segment=100)
    with pytest.raises(ValueError, match="^x: "):
        analyses.psd(np.zeros((2, 2)))


def test_monte_carlo_driver_stops_on_its_rules():
    from vexil import montecarlo

    vexil.seed_shared(3)
    companion.seed(3)
    seen = []
    e = montecarlo.ber(montecarlo.psk_link(6.0, phases=4), 2, errors=500, block=4096, callback=seen.append)
    assert e["stopped"] == "errors" and e["errors"] >= 500 and e["errors"] - 500 < 4096 * 2
    assert e["blocks"] == len(seen) and seen[-1] is e
    assert e["ber"] == pytest.approx(float(theory.psk_ber(6.0, 4)), rel=0.2)
    e = montecarlo.ber(montecarlo.psk_link(30.0), 2, errors=10, max_bits=3 * 8192, block=4096)
    assert (e["stopped"], e["bits"], e["errors"]) == ("bits", 3 * 8192, 0)
    e = montecarlo.ber(montecarlo.psk_link(0.0), 2, callback=lambda est: est["blocks"] < 2, block=100)
    assert (e["stopped"], e["blocks"]) == ("callback", 2)
    with pytest.raises(ValueError, match="^errors: "):
        montecarlo.ber(montecarlo.psk_link(0.0), 2, errors=0)
