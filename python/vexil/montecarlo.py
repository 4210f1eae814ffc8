"""Monte-Carlo bit-error rates through the kernels: a link is a function
that sends n symbols and returns (sent, decided); ber() runs it block by
block until a target number of errors or a most number of bits, calling a
callback after each block."""
import math

import numpy as np

from . import _vexil
from ._vexil import analyses, companion


class Estimate(dict):
    """errors, bits, symbols, symbol_errors, ber, ser, blocks, and stopped
    ('errors', 'bits' or 'callback')."""


def ber(link, bits_per_symbol, *, errors=100, max_bits=10**7, block=1 << 16, callback=None):
    """Runs link(block) until at least `errors` bit errors or `max_bits`
    bits; callback(estimate) after each block may return False to stop.
    Returns an Estimate."""
    if int(errors) < 1:
        raise ValueError(f"errors: expected at least 1, got {errors!r}")
    if int(block) < 1:
        raise ValueError(f"block: expected at least 1, got {block!r}")
    if int(bits_per_symbol) < 1:
        raise ValueError(f"bits_per_symbol: expected at least 1, got {bits_per_symbol!r}")
    e = Estimate(errors=0, bits=0, symbols=0, symbol_errors=0, ber=math.nan, ser=math.nan, blocks=0, stopped="")
    while True:
        sent, decided = link(int(block))
        counted = analyses.symbol_errors(sent, decided, int(bits_per_symbol))
        e["errors"] += counted["bit_errors"]
        e["symbol_errors"] += counted["symbol_errors"]
        e["symbols"] += counted["symbols"]
        e["bits"] += counted["symbols"] * int(bits_per_symbol)
        e["blocks"] += 1
        e["ber"] = e["errors"] / e["bits"]
        e["ser"] = e["symbol_errors"] / e["symbols"]
        if e["errors"] >= errors:
            e["stopped"] = "errors"
        elif e["bits"] >= max_bits:
            e["stopped"] = "bits"
        elif callback is not None and callback(e) is False:
            e["stopped"] = "callback"
        if e["stopped"]:
            if callback is not None and e["stopped"] != "callback":
                callback(e)
            return e


def psk_link(ebn0_db, phases=4):
    """The palette's M-PSK link through the kernels: genint (the shared
    source) -> modpsk -> companion Gaussian noise -> demodpsk, for
    unit-energy symbols at Eb/N0 (dB).  Buffers are kept between blocks."""
    bits = int(round(math.log2(int(phases))))
    if 2 ** bits != int(phases) or bits < 1:
        raise ValueError(f"phases: expected a power of two, got {phases!r}")
    sigma = math.sqrt(1.0 / (2.0 * bits * 10 ** (float(ebn0_db) / 10.0)))
    buffers = {}

    def send(n):
        if buffers.get("n") != n:
            buffers.update(n=n, sent=np.empty(n), decided=np.empty(n), pair=(np.empty(n), np.empty(n)),
                           noise=(np.empty(n), np.empty(n)))
        b = buffers
        _vexil.genint(n, bits=bits, format=1, out=b["sent"])
        _vexil.modpsk(b["sent"], phases=phases, out=b["pair"])
        companion.noiseiq(n, deviation=sigma, out=b["noise"])
        companion.cmplxa(b["pair"], b["noise"], out=b["noise"])
        _vexil.demodpsk(b["noise"], phases=phases, out=b["decided"])
        return b["sent"], b["decided"]

    return send
