"""Closed forms of the bit-error rates the examples print beside their
simulations, for the palette's own mappings (natural binary order) and,
for comparison, Gray coding.

All take Eb/N0 in dB (a number or an array) and return float64 arrays.
"""
import math

import numpy as np

_erfc = np.vectorize(math.erfc, otypes=[float])


def _ebn0(ebn0_db):
    return 10.0 ** (np.asarray(ebn0_db, dtype=float) / 10.0)


def q(x):
    """The Gaussian tail Q(x) = erfc(x / sqrt(2)) / 2."""
    return 0.5 * _erfc(np.asarray(x, dtype=float) / math.sqrt(2.0))


def _mapping(mapping):
    if mapping not in ("natural", "gray"):
        raise ValueError(f"mapping: expected 'natural' or 'gray', got {mapping!r}")
    return mapping


def _adjacent_bits(labels, mapping):
    """Mean number of bits that differ between neighbouring labels 0, 1, ...
    (natural binary: k and k+1; Gray: always one)."""
    if mapping == "gray":
        return 1.0
    return float(np.mean([bin(k ^ (k + 1) % labels).count("1") for k in range(labels)]))


def psk_ber(ebn0_db, phases=4, mapping="natural"):
    """Bit-error rate of M-PSK (the palette's modpsk/demodpsk) in white
    Gaussian noise.

    phases 2 and 4 are exact: p = erfc(sqrt(Eb/N0))/2 for two phases; four
    phases decided by sector give (3p - 2p^2)/2 in natural binary order
    (a symbol error to the diagonal neighbour costs two bits) and p with
    Gray coding.  From eight phases on, the nearest-neighbour form
    2 Q(sqrt(2 log2(M) Eb/N0) sin(pi/M)) times the mean bits a neighbour
    costs, over log2(M) bits a symbol: tight above a few dB.
    """
    mapping = _mapping(mapping)
    m = int(phases)
    if m < 2 or m & (m - 1):
        raise ValueError(f"phases: expected a power of two of at least 2, got {phases!r}")
    ebn0 = _ebn0(ebn0_db)
    p = 0.5 * _erfc(np.sqrt(ebn0))
    if m == 2:
        return p
    if m == 4:
        return (3.0 * p - 2.0 * p * p) / 2.0 if mapping == "natural" else p
    bits = math.log2(m)
    symbol_side = q(np.sqrt(2.0 * bits * ebn0) * math.sin(math.pi / m))
    return 2.0 * symbol_side * _adjacent_bits(m, mapping) / bits


def qam_ber(ebn0_db, bits=4, mapping="natural"):
    """Bit-error rate of square 2^bits-QAM (the palette's modqam levels
    +-1, +-3, ..., each axis in natural binary order) behind a nearest-level
    decision, at high Eb/N0: every boundary of an axis is crossed with
    probability Q(sqrt(3 bits Eb/N0 / (M - 1))) from either side, and costs
    the bits its two levels' labels differ in.  16-QAM gives erfc(sqrt(0.4
    Eb/N0))/2 in natural binary order, 3/8 erfc(sqrt(0.4 Eb/N0)) with Gray
    coding.
    """
    mapping = _mapping(mapping)
    b = int(bits)
    if b < 2 or b % 2:
        raise ValueError(f"bits: expected an even number of at least 2 (a square grid), got {bits!r}")
    levels = 2 ** (b // 2)
    ebn0 = _ebn0(ebn0_db)
    crossing = q(np.sqrt(3.0 * b * ebn0 / (2 ** b - 1)))
    if mapping == "gray":
        boundary_bits = levels - 1
    else:
        boundary_bits = sum(bin(j ^ (j + 1)).count("1") for j in range(levels - 1))
    # per axis: (2/L) * crossing * boundary bits; two axes over b bits
    return 2.0 * (2.0 / levels) * crossing * boundary_bits / b
