"""A shaped QPSK link: symbols mapped, oversampled with zeros, shaped by a
root-raised-cosine FIR filter, noise added, matched-filtered; its eye
(the I branch) and its spectrum.

    python3 examples/python/shaped_link.py [--symbols N] [--out DIR]
"""
import argparse
import os

import numpy as np

import vexil
from vexil import analyses, companion

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--symbols", type=int, default=20000)
parser.add_argument("--out", default="out")
parser.add_argument("--ebn0", type=float, default=12.0, help="Eb/N0 in dB (default 12)")
args = parser.parse_args()

sps, span, rolloff = 8, 8, 0.35
h = analyses.root_raised_cosine(rolloff, span, sps)
vexil.seed_shared(7)
companion.seed(7)
symbols = vexil.genint(args.symbols, bits=2, format=1)
points = vexil.modpsk(symbols, phases=4)
# zero insertion: each symbol first of its group of sps
i = companion.surecht(points.real.copy(), factor=sps)
q = companion.surecht(points.imag.copy(), factor=sps)
shape_i, shape_q = vexil.FirFilter(h), vexil.FirFilter(h)
tx_i, tx_q = shape_i(i), shape_q(q)

# noise for Eb/N0 after the matched filter: unit-energy pulses, symbols of energy 1, two bits each
sigma = np.sqrt(1 / (4 * 10 ** (args.ebn0 / 10)))
noise = vexil.NoiseSource(seed=3, deviation=sigma).complex(len(tx_i))
match_i, match_q = vexil.FirFilter(h), vexil.FirFilter(h)
rx_i = match_i(tx_i + noise.real)
rx_q = match_q(tx_q + noise.imag)

delay = span  # symbols through the two filters (span*sps samples)
e = analyses.eye(rx_i, sps, skip=delay + 2)
spectrum = analyses.psd(tx_i + 1j * tx_q, segment=512)
occupied = spectrum["frequency"][10 * np.log10(spectrum["density"] / spectrum["density"].max()) > -20]
print(f"eye opening {e['opening']:.3f} at sample {e['best']} of {sps}, open over {e['width']:.2f} symbols")
print(f"spectrum within 20 dB of its peak: |f| <= {np.abs(occupied).max():.4f} cycles a sample "
      f"(theory (1 + rolloff)/(2 sps) = {(1 + rolloff) / (2 * sps):.4f})")
decided = vexil.demodpsk((rx_i[delay * sps + e['best']::sps], rx_q[delay * sps + e['best']::sps]), phases=4)
sent = symbols[: len(decided)]
errors = analyses.symbol_errors(sent, decided, 2)
print(f"symbol errors {errors['symbol_errors']} of {errors['symbols']}")

import matplotlib

matplotlib.use("Agg")
import vexil.plot

os.makedirs(args.out, exist_ok=True)
ax = vexil.plot.eye(rx_i, sps, skip=delay + 2)
ax.figure.savefig(os.path.join(args.out, "shaped_eye.png"), dpi=100)
ax = vexil.plot.psd(tx_i + 1j * tx_q, segment=512)
ax.set_title(f"root-raised-cosine QPSK, roll-off {rolloff}, {sps} samples a symbol")
ax.figure.savefig(os.path.join(args.out, "shaped_psd.png"), dpi=100)
print(f"pictures: {os.path.join(args.out, 'shaped_eye.png')}, {os.path.join(args.out, 'shaped_psd.png')}")
