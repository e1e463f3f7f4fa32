# SPDX-License-Identifier: GPL-3.0-or-later
"""A last pass over the laid-out lines: stretches of a line are moved onto other streets, over
stops that earlier lines already serve, wherever that lets one change join more pairs of stops.

Each row keeps the names it brings to the stop list, in their order, and its length, so the
stop list and every count the table must meet stay as they are; what moves is the run of known
stops between them (or beyond the first and last of them). A new stretch follows the streets
with the same number of stops and may not make the line much longer on the ground, so stops
stay as close together as before and the line still goes where it went.
"""

import random

import builder as buildermod
from transfer_rule import line_bitsets, names_by_line, stops_of, union_over

MAX_ROW = 253
# Kinds of rows whose shape is planned in detail and left alone.
KEEP_KINDS = ("fixed", "loop", "lollipop", "line225")
# Longest stretch moved at once (stops), and how much longer on the ground a moved line may get.
MAX_SPAN = 10
LONGER = 1.15
# Consecutive stops farther apart than this (km) are a jump, not a stretch of street.
JUMP = 1.5
# Candidate stretches tried for each row in a round; the one that joins most pairs is taken.
TRIES = 24


class PairCount:
    """The number of ordered pairs of stop-list names joined directly or with one change, by
    the transfer search's substring rule, kept for a whole table so that the effect of giving
    one row other stops can be told without counting everything again."""

    def __init__(self, seqs, stations):
        self.stations = stations
        self.index = {s: k for k, s in enumerate(stations)}
        self.reset(seqs)

    def reset(self, seqs):
        self.seqs = list(seqs)
        self.stops = [stops_of(q) for q in self.seqs]
        names = set(self.stations)
        for st in self.stops:
            names.update(st)
        self.names = sorted(names)
        self.contains, self.reach_line = line_bitsets(self.seqs, self.names)
        self.stop_lines = {s: 0 for s in self.names}
        for i, st in enumerate(self.stops):
            for s in st:
                self.stop_lines[s] |= 1 << i
        self.by_line = names_by_line(self.contains, self.stations, len(self.seqs))
        self.total = 0
        for s in self.stations:
            self.total += self.joined(self.contains[s], -1).bit_count() - 1
        self.row = None

    def apply(self, i, seq, total):
        """Row i takes the stop sequence seq, whose pair count count_with gave as total."""
        bit = 1 << i
        for s in self.stops[i]:
            self.stop_lines[s] &= ~bit
        self.seqs[i] = seq
        self.stops[i] = stops_of(seq)
        for s in self.stops[i]:
            self.stop_lines[s] |= bit
        for s in self.names:
            self.contains[s] = (self.contains[s] & ~bit) | (bit if s in seq else 0)
        for a, st in enumerate(self.stops):
            x = 0
            for s in st:
                x |= self.contains[s]
            self.reach_line[a] = x
        self.by_line[i] = 0
        for k, s in enumerate(self.stations):
            if self.contains[s] & bit:
                self.by_line[i] |= 1 << k
        self.total = total
        self.row = None

    def joined(self, lines, skip):
        """Names on the lines that lines (a bitset) reach, leaving out line skip."""
        reach = lines | union_over(lines, self.reach_line)
        if skip >= 0:
            reach &= ~(1 << skip)
        return union_over(reach, self.by_line)

    def prepare(self, i):
        """What does not depend on row i's stops: for each set of lines a name lies on, the
        names reached without line i."""
        bit = 1 << i
        self.row = i
        self.rest = {}
        for s in self.stations:
            c = self.contains[s]
            if c not in self.rest:
                self.rest[c] = self.joined(c & ~bit, i)

    def count_with(self, seq):
        """The pair count if row i (prepared) had the stop sequence seq."""
        i = self.row
        bit = 1 << i
        stops = stops_of(seq)
        on = {s for s in self.names if s in seq}
        reach_i = bit
        for s in set(stops):
            reach_i |= self.contains[s] | bit
        meets = 0
        for s in on:
            meets |= self.stop_lines[s]
        meets &= ~bit
        by_i = 0
        for s in on:
            k = self.index.get(s)
            if k is not None:
                by_i |= 1 << k
        via = by_i | union_over(reach_i & ~bit, self.by_line)
        total = 0
        rest = self.rest
        for s in self.stations:
            c = self.contains[s]
            if s in on:
                total += (rest[c] | via).bit_count() - 1
            elif c & meets:
                total += (rest[c] | by_i).bit_count() - 1
            else:
                total += rest[c].bit_count() - 1
        return total


class Rerouter:
    def __init__(self, city, b, seed):
        self.city = city
        self.b = b
        self.rng = random.Random(seed)
        self.mend_rng = random.Random(seed + 1)
        self.names = b.names
        self.canon = city.by_name
        self.first_row = {}
        for r in range(1, buildermod.LINE_COUNT + 1):
            for i in b.rows[r]:
                self.first_row.setdefault(self.names[i], r)
        order = []
        seen = set()
        for r in range(1, 319):
            for i in b.rows[r]:
                if self.names[i] not in seen:
                    seen.add(self.names[i])
                    order.append(self.names[i])
        self.stations = order
        self.gd = city.by_name["岗顶"]
        self.sd = city.by_name["师大暨大"]
        self.tc = city.by_name["天河城广场"]
        self.aq = city.by_name["爱群大厦"]

    # -- the measure ------------------------------------------------------------------------
    def seqs(self):
        return [">".join(self.names[i] for i in self.b.rows[r]) + ">"
                for r in range(1, buildermod.LINE_COUNT + 1)]

    # -- what a row may become --------------------------------------------------------------
    def anchors(self, r, path):
        """Positions a move must keep: the names new to the stop list, planned segments."""
        keep = set()
        met = set()
        for k, i in enumerate(path):
            name = self.names[i]
            if self.first_row[name] == r and name not in met:
                keep.add(k)
            met.add(name)
        seg = self.b.line_plans[r].segment
        if seg:
            for k, i in enumerate(path):
                if self.names[i] in seg:
                    keep.add(k)
        return keep

    def usable(self, r):
        """Stops a move may put on row r: known before it, on the street network."""
        blocked = self.b.restricted(r)
        return {i for i in self.city.main if self.names[i] and i not in blocked
                and self.first_row.get(self.names[i], 10 ** 6) < r
                and self.canon[self.names[i]] == i}

    def valid(self, r, old, new, taken):
        """Whether row r may run as new instead of old: what the builder asks of any row, and
        the same answers to the counted queries."""
        line_plan = self.b.line_plans[r]
        if len(new) != len(old) or len(set(new)) != len(new):
            return False
        names = [self.names[i] for i in new]
        if tuple(names) in taken:
            return False
        if len(line_plan.name) + 1 + sum(len(x) + 1 for x in names) > MAX_ROW:
            return False
        for text in buildermod.CLASS_TEXTS.values():
            if any(text in self.names[i] for i in old) != any(text in x for x in names):
                return False
        follows = any(a == self.gd and c == self.sd for a, c in zip(new, new[1:]))
        if follows != (line_plan.tag == "gangding"):
            return False
        pset = set(new)
        if self.tc in pset:
            if pset & self.b.head_ids:
                return False
            if r < 225 and self.aq in pset:
                return False
        # On the ground: not much longer, and still ending where lines end if it did.
        if self.travel(new) > LONGER * self.travel(old) + 0.3:
            return False
        for k in (0, -1):
            if self.city.nodes[old[k]].terminus and not self.city.nodes[new[k]].terminus:
                return False
        return True

    def travel(self, path):
        return sum(self.city.dist(a, c) for a, c in zip(path, path[1:]))

    # -- moves ------------------------------------------------------------------------------
    def stretches(self, r, path, allowed):
        """Candidate rows: one stretch between kept stops (or at an open end) rerouted."""
        b = self.b
        rng = self.rng
        keep = self.anchors(r, path)
        n = len(path)
        out = []
        for _ in range(TRIES):
            i = rng.randrange(-1, n - 1)
            j = min(n, i + rng.randint(2, MAX_SPAN))
            if any(k in keep for k in range(i + 1, j)):
                continue
            if i < 0 and j >= n:
                continue
            rest = set(path[:max(i, 0)]) | set(path[j + 1:])
            if i < 0:  # a new beginning ending at path[j]
                p, hp = b.tree(path[j], j, rest, rng, allowed=allowed - rest)
                ends = [x for x in hp if hp[x] == j and self.city.nodes[x].terminus] or \
                       [x for x in hp if hp[x] == j]
                if not ends:
                    continue
                head = list(reversed(b.walk(p, rng.choice(sorted(ends)))))
                out.append(head[:-1] + path[j:])
            elif j >= n:  # a new end from path[i]
                h = n - 1 - i
                p, hp = b.tree(path[i], h, rest, rng, allowed=allowed - rest)
                ends = [x for x in hp if hp[x] == h and self.city.nodes[x].terminus] or \
                       [x for x in hp if hp[x] == h]
                if not ends:
                    continue
                out.append(path[:i] + b.walk(p, rng.choice(sorted(ends))))
            else:
                ends = {path[i], path[j]}
                mid = b.exact_between(path[i], path[j], j - i, rest, rng, tries=2,
                                      allowed=(allowed - rest) | ends)
                if mid:
                    out.append(path[:i] + mid + path[j + 1:])
        return out

    def mend(self, r, allowed):
        """A row that jumps between two stops far apart (a variant that left out a stop of its
        base line) takes the streets between them instead, if a stretch round the jump can."""
        b = self.b
        path = b.rows[r]
        keep = self.anchors(r, path)
        n = len(path)
        for k in range(1, n):
            if self.city.dist(path[k - 1], path[k]) <= JUMP:
                continue
            taken = {tuple(self.names[i] for i in b.rows[rr]) for rr in b.rows if rr != r}
            for span in range(2, MAX_SPAN + 1):
                for i in range(max(0, k - span), k):
                    j = i + span
                    if j >= n or any(q in keep for q in range(i + 1, j)):
                        continue
                    rest = set(path[:i]) | set(path[j + 1:])
                    ends = {path[i], path[j]}
                    for _ in range(3):
                        mid = b.exact_between(path[i], path[j], span, rest, self.mend_rng,
                                              tries=2, allowed=(allowed - rest) | ends)
                        if mid:
                            new = path[:i] + mid + path[j + 1:]
                            if self.valid(r, path, new, taken):
                                b.rows[r] = new
                                return True
        return False

    def run(self, rounds, log):
        b = self.b
        rows = [r for r in range(1, buildermod.LINE_COUNT + 1)
                if b.line_plans[r].kind not in KEEP_KINDS]
        allowed = {r: self.usable(r) for r in rows}
        pc = PairCount(self.seqs(), self.stations)
        pairs = len(self.stations) * (len(self.stations) - 1)
        log.append("connected pairs %.4f before moving stretches" % (pc.total / pairs))
        for rnd in range(rounds):
            moved = 0
            for r in rows:
                old = b.rows[r]
                taken = {tuple(self.names[i] for i in b.rows[rr]) for rr in b.rows if rr != r}
                cands = [c for c in self.stretches(r, old, allowed[r]) if c != old
                         and self.valid(r, old, c, taken)]
                if not cands:
                    continue
                pc.prepare(r - 1)
                best = None
                for c in cands:
                    seq = ">".join(self.names[i] for i in c) + ">"
                    total = pc.count_with(seq)
                    if total > pc.total and (best is None or total > best[0]):
                        best = (total, c, seq)
                if best is not None:
                    b.rows[r] = best[1]
                    pc.apply(r - 1, best[2], best[0])
                    moved += 1
            log.append("connected pairs %.4f after round %d (%d rows moved)"
                       % (pc.total / pairs, rnd + 1, moved))
            if not moved:
                break
        for r in rows:
            if self.mend(r, allowed[r]):
                log.append("row %d no longer jumps" % r)
        b.rows_of = {}
        for r in range(1, buildermod.LINE_COUNT + 1):
            for i in set(b.rows[r]):
                b.rows_of.setdefault(i, []).append(r)
        return pc.total / pairs


def improve(city, b, rounds, seed, log):
    return Rerouter(city, b, seed).run(rounds, log)
