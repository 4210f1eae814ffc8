"""Pictures of what the kernels and the simulator give, with matplotlib.
Each function draws into the axes given (a new figure's when ax is None)
and returns them.  Spectra, eyes and phase noise are the analyses of
vexil.analyses, so a picture shows the numbers vexil-sim reports."""
import numpy as np

from . import analyses


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt

    return plt.figure().add_subplot()


def ber(x, rate=None, theory=None, *, ax=None, label="simulated", theory_label="theory", spread=None,
        x_label="Eb/N0 (dB)"):
    """Bit-error rate against Eb/N0 on a logarithmic axis.  x is a sweep's
    table (its first column, its 'ber' with the interval 'ber_low' ...
    'ber_high' as error bars when the diagram declares the rate, and
    'theory' when present) or an array with rate beside it; theory is an
    array or a function of x (vexil.theory.psk_ber); spread draws error
    bars: one deviation, or a pair (below, above)."""
    if isinstance(x, dict):
        table = x
        x = next(iter(table.values()))
        rate = table["ber"] if rate is None else rate
        if spread is None and "ber_low" in table and "ber_high" in table:
            spread = (np.asarray(rate) - table["ber_low"], table["ber_high"] - np.asarray(rate))
        if theory is None and "theory" in table:
            theory = table["theory"]
    x = np.asarray(x, dtype=float)
    rate = np.asarray(rate, dtype=float)
    ax = _axes(ax)
    shown = rate > 0  # a point without errors has no place on a log axis
    if spread is None:
        ax.semilogy(x[shown], rate[shown], "o", label=label)
    else:
        bars = np.asarray(spread, dtype=float)
        bars = bars[..., shown]
        ax.errorbar(x[shown], rate[shown], yerr=bars, fmt="o", label=label)
        ax.set_yscale("log")
    if theory is not None:
        fine = np.linspace(x.min(), x.max(), 200) if callable(theory) else x
        values = theory(fine) if callable(theory) else np.asarray(theory, dtype=float)
        ax.semilogy(fine, values, "-", label=theory_label)
    ax.set_xlabel(x_label)
    ax.set_ylabel("bit-error rate")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    return ax


def constellation(signal, *, ax=None, ideal=None, size=2, label=None):
    """Received points (a complex array or an (I, Q) pair) in the I/Q
    plane, with the ideal points when given."""
    if isinstance(signal, tuple):
        i, q = (np.asarray(v, dtype=float) for v in signal)
    else:
        z = np.asarray(signal)
        i, q = z.real, z.imag
    ax = _axes(ax)
    ax.scatter(i, q, s=size, alpha=0.5, label=label)
    if ideal is not None:
        ideal = np.asarray(ideal)
        ax.scatter(ideal.real, ideal.imag, marker="x", color="k", s=60, label="ideal")
    ax.set_xlabel("I")
    ax.set_ylabel("Q")
    ax.set_aspect("equal")
    ax.grid(True, alpha=0.3)
    return ax


def eye(x, samples_per_symbol, *, ax=None, span=2, skip=0, traces=200):
    """Traces of span symbols of a waveform laid over each other, with
    the opening at the best instant (vexil.analyses.eye) in the title."""
    x = np.asarray(x, dtype=float)
    sps = int(samples_per_symbol)
    ax = _axes(ax)
    length = span * sps + 1
    start = skip * sps
    t = np.arange(length) / sps
    for k in range(traces):
        first = start + k * sps
        if first + length > len(x):
            break
        ax.plot(t, x[first:first + length], color="C0", alpha=0.15, linewidth=0.8)
    e = analyses.eye(x, sps, skip=skip)
    ax.axvline(e["best"] / sps, color="k", linestyle=":", linewidth=0.8)
    ax.set_title(f"eye opening {e['opening']:.3g} at sample {e['best']} of {sps}")
    ax.set_xlabel("time (symbols)")
    ax.set_ylabel("amplitude")
    ax.grid(True, alpha=0.3)
    return ax


def psd(x, *, ax=None, sample_rate=1.0, segment=1024, window="hann", overlap=0.5, label=None):
    """Welch's power spectral density (vexil.analyses.psd) in dB."""
    s = analyses.psd(x, sample_rate=sample_rate, segment=segment, window=window, overlap=overlap)
    ax = _axes(ax)
    with np.errstate(divide="ignore"):
        ax.plot(s["frequency"], 10 * np.log10(s["density"]), label=label)
    ax.set_xlabel("frequency (Hz)" if sample_rate != 1.0 else "frequency (cycles a sample)")
    ax.set_ylabel("density (dB/Hz)")
    ax.grid(True, alpha=0.3)
    return ax


def phase_noise(phase, *, ax=None, sample_rate=1.0, segment=1024, label=None, **options):
    """Single-sideband phase noise L(f) (vexil.analyses.phase_noise) of a
    phase record, on a logarithmic offset axis; the rms phase in the
    title.  phase may also be the dict phase_noise returned."""
    p = phase if isinstance(phase, dict) else analyses.phase_noise(phase, sample_rate=sample_rate,
                                                                   segment=segment, **options)
    ax = _axes(ax)
    ax.semilogx(p["offset"], p["level"], label=label)
    ax.set_xlabel("offset (Hz)")
    ax.set_ylabel("L(f) (dBc/Hz)")
    ax.set_title(f"integrated phase {p['rms_phase']:.3g} rad rms")
    ax.grid(True, which="both", alpha=0.3)
    return ax
