"""QPSK bit-error rate against Eb/N0 through the palette's kernels, beside
theory for its natural-binary mapping: each point until 1000 bit errors or
the symbols given; then the same link as a diagram run by the simulator
(examples/qpsk_ber.json).

    python3 examples/python/qpsk_ber.py [--symbols N] [--out DIR]
"""
import argparse
import os

import numpy as np

import vexil
from vexil import companion

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--symbols", type=int, default=2_000_000, help="the most symbols per Eb/N0 (default 2e6)")
parser.add_argument("--out", default="out", help="folder of the picture (default out)")
args = parser.parse_args()

ebn0_db = np.arange(0, 9)
vexil.seed_shared(1)
companion.seed(1)
errors = np.zeros(len(ebn0_db))
bits = np.zeros(len(ebn0_db))
for k, db in enumerate(ebn0_db):
    # blocks of 65536 symbols until 1000 bit errors or the symbols given
    e = vexil.montecarlo.ber(vexil.montecarlo.psk_link(db, phases=4), 2, errors=1000, max_bits=2 * args.symbols)
    errors[k], bits[k] = e["errors"], e["bits"]

rate = errors / bits
theory = vexil.theory.psk_ber(ebn0_db, phases=4)
print(f"{'Eb/N0':>6} {'bits':>10} {'errors':>8} {'ber':>10} {'theory':>10} {'ratio':>6}")
for db, b, e, r, t in zip(ebn0_db, bits, errors, rate, theory):
    print(f"{db:6.1f} {b:10.0f} {e:8.0f} {r:10.3e} {t:10.3e} {r / t:6.3f}")

# The same link as a diagram: the simulator's numbers, from Python.
here = os.path.dirname(os.path.abspath(__file__))
diagram = vexil.Diagram(os.path.join(here, "..", "qpsk_ber.json"))
frames = max(1, args.symbols // 1024 // 10)
table = diagram.sweep("EbN0dB", "0:2:8", {"frames": frames})
print("\nthe diagram, through the simulator:")
for db, r, t in zip(table["EbN0dB"], table["ber"], table["theory"]):
    print(f"{db:6.1f} {r:10.3e} {t:10.3e}")

import matplotlib

matplotlib.use("Agg")
import vexil.plot

os.makedirs(args.out, exist_ok=True)
ax = vexil.plot.ber(ebn0_db, rate, theory=lambda x: vexil.theory.psk_ber(x, phases=4),
                    theory_label="theory (3p - 2p²)/2")
vexil.plot.ber(table, ax=ax, label="diagram (vexil-sim)", theory=vexil.theory.psk_ber(table["EbN0dB"], 4, "gray"),
               theory_label="Gray coding, for comparison")
ax.set_title("QPSK, natural binary order")
path = os.path.join(args.out, "qpsk_ber.png")
ax.figure.savefig(path, dpi=100)
print(f"picture: {path}")
