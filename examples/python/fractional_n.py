"""The phase noise a fractional-N synthesizer's MASH modulator leaves at
its divider: the modulators of order 1, 2 and 3 dither the division ratio
N + y[k] so that it averages to N + frac; the divided clock's phase then
wanders by 2 pi times the running sum of y[k] - frac (in cycles of the
VCO), a noise shaped 20 dB a decade steeper with each order.

Then the synthesizer itself as a diagram (examples/frac_n_synth.json: a
VCO, a divider whose modulus a MASH 1-1-1 dithers, a detector, a loop
filter), run by the simulator: its results, and the phase noise of its
divided output computed from the edge dates its probe recorded.

    python3 examples/python/fractional_n.py [--samples N] [--out DIR]
"""
import argparse
import os

import numpy as np

import vexil
from vexil import analyses

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--samples", type=int, default=1 << 18, help="reference periods (default 2^18)")
parser.add_argument("--out", default="out")
args = parser.parse_args()

fref = 25e6  # reference frequency, Hz: one division ratio a period
frac = 0.3183  # the fractional part of N + frac
x = np.full(args.samples, frac - 0.5)  # the modulator's input, within its levels -0.5 ... 0.5
results = {}
for order in (1, 2, 3):
    # level 0.5: the output steps by 1, the ratio y + 0.5 averages to frac
    y = vexil.Mash(order=order, level=0.5).modulate(x) + 0.5
    phase = 2 * np.pi * np.cumsum(y - frac)
    results[order] = analyses.phase_noise(phase, sample_rate=fref, segment=4096, band_low=1e4, band_high=1e6)
    p = results[order]
    print(f"MASH order {order}: mean ratio offset {y.mean():.6f} (frac {frac}), "
          f"phase {p['rms_phase']:.3e} rad rms from 10 kHz to 1 MHz")

here = os.path.dirname(os.path.abspath(__file__))
synthesizer = vexil.Diagram(os.path.join(here, "..", "frac_n_synth.json")).run()
print("\nthe synthesizer, through the simulator:")
for name in ("f_target", "f_vco", "lock_time", "rms_phase_deg", "level_near_dBc"):
    print(f"  {name} = {synthesizer.results[name]:.6g}")
settle = int(synthesizer.results["lock_time"]) + 1
dates = synthesizer.probes["frac_n_edges"]["time"]
phase, rate = analyses.phase_from_dates(dates[dates > settle])
divided = analyses.phase_noise(phase, sample_rate=rate, segment=128)

import matplotlib

matplotlib.use("Agg")
import vexil.plot

os.makedirs(args.out, exist_ok=True)
ax = None
for order, p in results.items():
    ax = vexil.plot.phase_noise(p, ax=ax, label=f"MASH {'-'.join(['1'] * order)}")
ax.set_title(f"divider phase noise of a fractional-N synthesizer, frac = {frac}")
ax.legend()
path = os.path.join(args.out, "fractional_n_phase_noise.png")
ax.figure.savefig(path, dpi=100)
ax = vexil.plot.phase_noise(divided, label="divided output, after lock")
ax.set_title("fractional-N synthesizer (examples/frac_n_synth.json)")
synth_path = os.path.join(args.out, "fractional_n_synthesizer.png")
ax.figure.savefig(synth_path, dpi=100)
print(f"pictures: {path}, {synth_path}")
