# SPDX-License-Identifier: GPL-3.0-or-later
"""The transfer search's rule over stop sequences, as bitsets of line indexes.

The search matches stop names as plain substrings: a line contains a name when the name occurs
anywhere in its stop sequence, and a line reaches every line that contains one of its stops.
"""


def stops_of(seq):
    return seq.split(">")[:-1]


def bit_indexes(x):
    """The indexes of the set bits of x, lowest first."""
    while x:
        low = x & -x
        yield low.bit_length() - 1
        x ^= low


def union_over(x, table):
    """The union of table[i] over the set bits i of x."""
    out = 0
    while x:
        low = x & -x
        out |= table[low.bit_length() - 1]
        x ^= low
    return out


def line_bitsets(seqs, names):
    """For each of names, the lines whose sequence contains it; and for each line, the lines
    it reaches (those containing one of its stops). Every stop of seqs must be among names."""
    contains = {}
    for s in names:
        bits = 0
        for i, q in enumerate(seqs):
            if s in q:
                bits |= 1 << i
        contains[s] = bits
    reach_line = []
    for q in seqs:
        bits = 0
        for s in set(stops_of(q)):
            bits |= contains[s]
        reach_line.append(bits)
    return contains, reach_line


def names_by_line(contains, names, line_count):
    """For each line, the names it contains, as bits of their index in names."""
    by_line = [0] * line_count
    for k, s in enumerate(names):
        for i in bit_indexes(contains[s]):
            by_line[i] |= 1 << k
    return by_line
