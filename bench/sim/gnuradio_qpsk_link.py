#!/usr/bin/env python3
"""The QPSK link of examples/qpsk_ber.json as a GNU Radio user would write it.

Random 2-bit symbols, the same natural-binary mapping (symbol k on
exp(-j(2k+1)pi/4)), complex Gaussian noise of the same deviation per branch,
a decision to the nearest point and a count of the bits in error.  It is a
benchmark peer only: nothing of the product imports or needs it.

Prints the bits, the errors, the bit-error rate, the theory beside it and
the seconds the flowgraph ran (the interpreter's start and the imports are
left out, which favours this side of a comparison).

    /usr/bin/python3 bench/sim/gnuradio_qpsk_link.py --symbols 51200000
"""
import argparse
import math
import sys
import time

from gnuradio import analog, blocks, digital, gr


def natural_binary_qpsk():
    return [complex(math.cos((2 * k + 1) * math.pi / 4), -math.sin((2 * k + 1) * math.pi / 4))
            for k in range(4)]


class QpskLink(gr.top_block):
    def __init__(self, symbols, frame, sigma, seed):
        gr.top_block.__init__(self, "qpsk_link")
        points = natural_binary_qpsk()
        # Two sectors a branch: the decision is a sign per branch, as the
        # nearest of these four points is.
        constellation = digital.constellation_rect(points, [], 4, 2, 2, 1.0, 1.0)

        self.source = analog.random_uniform_source_b(0, 4, seed)
        self.head = blocks.head(gr.sizeof_char, symbols)
        self.mapper = digital.chunks_to_symbols_bc(points, 1)
        # The complex source has variance amplitude^2 / 2 per branch.
        self.noise = analog.noise_source_c(analog.GR_GAUSSIAN, sigma * math.sqrt(2.0), seed + 1)
        self.channel = blocks.add_cc()
        self.decision = digital.constellation_decoder_cb(constellation.base())
        self.compare = blocks.xor_bb()
        # Bits set in a 2-bit difference: 0, 1, 1, 2.
        self.bit_errors = digital.map_bb([0, 1, 1, 2])
        self.to_float = blocks.char_to_float(1, 1.0)
        self.per_frame = blocks.integrate_ff(frame, 1)
        self.sink = blocks.vector_sink_f(1, symbols // frame + 1)

        self.connect(self.source, self.head, self.mapper, (self.channel, 0))
        self.connect(self.noise, (self.channel, 1))
        self.connect(self.channel, self.decision, (self.compare, 1))
        self.connect(self.head, (self.compare, 0))
        self.connect(self.compare, self.bit_errors, self.to_float, self.per_frame, self.sink)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--symbols", type=int, default=1024 * 50000)
    parser.add_argument("--frame", type=int, default=1024, help="symbols per error count")
    parser.add_argument("--ebn0db", type=float, default=4.0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.symbols <= 0 or args.frame <= 0 or args.symbols % args.frame != 0:
        sys.exit("--symbols must be a positive multiple of --frame")

    ebn0 = 10.0 ** (args.ebn0db / 10.0)
    sigma = math.sqrt(1.0 / (4.0 * ebn0))
    link = QpskLink(args.symbols, args.frame, sigma, args.seed)
    start = time.perf_counter()
    link.run()
    seconds = time.perf_counter() - start

    errors = sum(link.sink.data())
    bits = 2 * args.symbols
    p = 0.5 * math.erfc(math.sqrt(ebn0))
    theory = (3 * p - 2 * p * p) / 2
    print(f"bits = {bits}")
    print(f"errors = {errors:.0f}")
    print(f"ber = {errors / bits:.6g}")
    print(f"theory = {theory:.6g}")
    print(f"seconds = {seconds:.4f}")


if __name__ == "__main__":
    main()
