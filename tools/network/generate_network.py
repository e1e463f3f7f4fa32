#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the built-in bus network, data/network.tsv, again from scratch.

    python3 tools/network/generate_network.py              writes data/network.tsv
    python3 tools/network/generate_network.py --out FILE   writes FILE instead
    python3 tools/network/generate_network.py --check FILE makes the table and fails unless
                                                           FILE holds exactly that table

The run is deterministic (fixed seed, standard library only), so the table can always be made
again and compared. Every run checks the table against all the figures it must satisfy and
prints them, with the measures of how city-like the network is; a table that misses a figure
is never written.

How the network is made: geography.py lays out the city (the river, districts, the places of
the stops the fixed rows name), city.py covers it with a street grid tied into those stops,
naming.py names streets and stops, builder.py lays the lines on the streets in load order,
reroute.py moves stretches of them onto streets where they meet more lines, connect.py names a
few stops by their area or kind alone, and figures.py checks the result. The last three count
joined pairs by the transfer search's rule, which transfer_rule.py holds for them.
"""

import argparse
import difflib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import builder as buildermod  # noqa: E402
import city as citymod  # noqa: E402
import connect  # noqa: E402
import figures  # noqa: E402
import geography as geo  # noqa: E402
import naming  # noqa: E402
import reroute  # noqa: E402

SEED = 20240601
MAX_ROW = 253
# Pairs of stop-list names the transfer search should join, and how many stops may at most be
# named by their area or kind alone to get there.
CONNECT_GOAL = 0.90
CONNECT_RENAMES = 40
# Rounds of moving stretches of lines onto streets where they meet more lines, before any
# stop is renamed.
REROUTE_ROUNDS = 5
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "data", "network.tsv"))

HEADER = """\
# Kavento: the built-in bus network, 321 lines and the stop list.
#
# Made by tools/network/generate_network.py (python3 tools/network/generate_network.py); make
# it again there rather than editing by hand, or keep to the rules below when you do. The build
# checks this table and compiles it into the program (kavento_network_embed); the program
# reads no file at run time.
#
# UTF-8, one record per line, fields separated by a single TAB; '#' starts a comment line.
#
#   route    <index> <route row>   the lines in load order, index 1 first. A route row is the
#                                  line name, '>', then every stop name followed by '>'.
#   station  <index> <stop name>   the stop list, index 0 first: the distinct stop names of
#                                  rows 1 to 318 in order of first appearance.
#   place    <stop name> <x> <y>   where every stop name stands on the map, in kilometres east
#                                  and north of the old city centre on the north bank.
#   place    <stop name> <x> <y> <line index>
#                                  where the stop of that name stands on that line only, for a
#                                  name two stops far apart share (the line's stop is the other
#                                  one); the line must pass a stop of that name.
#   river    <name> <x,y x,y ...>  a river course on the map.
#   park     <name> <x,y x,y ...>  the outline of a park or hill on the map.
#
# Stop names never hold '>' or a TAB. The last stop of row 288 ends in an ideographic space
# (U+3000) that belongs to the name; so does its station record.
"""


def row_text(name, names):
    return name + ">" + "".join(s + ">" for s in names)


def lengthen_longest_row(city, namer, b):
    """The longest row is brought to exactly MAX_ROW characters by giving some of its stops
    the road they stand on, the way "汾水口（浣花路）" does."""
    rows = {r: [b.names[i] for i in path] for r, path in b.rows.items()}

    def length(r):
        return len(row_text(b.line_plans[r].name, rows[r]))

    free = [r for r in rows if b.line_plans[r].kind != "fixed"]
    free.sort(key=lambda r: -length(r))
    for r in free[:6]:
        deficit = MAX_ROW - length(r)
        if deficit < 0:
            raise buildermod.BuildError("row %d is longer than %d characters" % (r, MAX_ROW))
        options = []
        for i in dict.fromkeys(b.rows[r]):
            node = city.nodes[i]
            if node.fixed or "（" in node.name:
                continue
            quals = [q for q in namer.road_of.get(i, []) if q != node.name]
            quals += namer.nearest_roots(node, 2)
            for q in quals:
                new = node.name + "（" + q + "）"
                if len(new) > 14 or new in city.by_name or q in node.name:
                    continue
                if any(t in new for t in citymod.RESERVED_TEXTS):
                    continue
                if any(t in new and t not in node.name for t in buildermod.CLASS_TEXTS.values()):
                    continue
                options.append((len(new) - len(node.name), i, new))
                break
        chosen = _subset(options, deficit)
        if chosen is None:
            continue
        for _, i, new in chosen:
            grow = len(new) - len(city.nodes[i].name)
            for rr in b.rows_of.get(i, []):
                if rr != r and length(rr) + grow * b.rows[rr].count(i) > MAX_ROW:
                    break
            else:
                continue
            break
        else:
            for _, i, new in chosen:
                city.set_name(city.nodes[i], new)
                b.names[i] = new
            return r
    raise buildermod.BuildError("no row can be brought to %d characters" % MAX_ROW)


def _subset(options, target):
    """A few options whose growth adds up to target exactly."""
    if target == 0:
        return []
    reach = {0: []}
    for opt in options:
        for total, picked in list(reach.items()):
            t = total + opt[0]
            if t <= target and t not in reach and len(picked) < 6:
                reach[t] = picked + [opt]
        if target in reach:
            return reach[target]
    return None


def generate(seed=SEED):
    rng = random.Random(seed)
    city = citymod.build_city(rng)
    namer = naming.name_city(city, rng)
    b = buildermod.Builder(city, rng)
    b.build()
    log = []
    reroute.improve(city, b, REROUTE_ROUNDS, seed, log)
    connect.improve(city, b, CONNECT_GOAL, CONNECT_RENAMES, log)
    lengthen_longest_row(city, namer, b)
    rows = [row_text(b.line_plans[r].name, [b.names[i] for i in b.rows[r]]) for r in range(1, 322)]
    seqs = [figures.split_row(r)[1] for r in rows]
    stations = figures.first_appearance(seqs, 318)
    everything = figures.first_appearance(seqs, 321)
    places = {}
    for name in everything:
        node = city.nodes[city.by_name[name]]
        places[name] = (node.x, node.y)
    # Where a row's stop is another stop of the same name, far from the usual one.
    line_places = {}
    for r in range(1, 322):
        for i in b.rows[r]:
            node = city.nodes[i]
            if city.by_name[node.name] != i:
                line_places[(node.name, r)] = (node.x, node.y)
    return rows, stations, places, line_places, log


def render(rows, stations, places, line_places):
    out = [HEADER]
    out.append("\n# The lines, in load order.\n")
    for i, row in enumerate(rows, 1):
        out.append("route\t%d\t%s\n" % (i, row))
    out.append("\n# The stop list.\n")
    for k, name in enumerate(stations):
        out.append("station\t%d\t%s\n" % (k, name))
    out.append("\n# Where the stops stand (km): the stop list first, then the names it leaves out.\n")
    for name in places:
        x, y = places[name]
        out.append("place\t%s\t%.2f\t%.2f\n" % (name, x, y))
    out.append("\n# Stops that stand elsewhere on one line than the place above says.\n")
    for (name, r), (x, y) in sorted(line_places.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        out.append("place\t%s\t%.2f\t%.2f\t%d\n" % (name, x, y, r))
    out.append("\n# The map: rivers and parks.\n")
    for name, pts in geo.RIVERS:
        out.append("river\t%s\t%s\n" % (name, " ".join("%.2f,%.2f" % p for p in pts)))
    for name, pts, _ in geo.PARKS:
        out.append("park\t%s\t%s\n" % (name, " ".join("%.2f,%.2f" % p for p in pts)))
    return "".join(out)


def report(rows, stations, places, line_places):
    m = figures.measure(rows, stations, places, line_places)
    seqs = [figures.split_row(r)[1] for r in rows]
    print("exact figures: all hold")
    print("  lines %d, stops %d, distinct names %d, stop list %d" % (
        len(rows), sum(s.count(">") for s in seqs),
        len({s for q in seqs for s in figures.stops_of(q)}), len(stations)))
    print("realism:")
    print("  pairs of stop-list names connected directly or with one change: %.1f%% "
          "(directly %.1f%%)" % (100 * m["connected_share"], 100 * m["direct_share"]))
    print("  ordered pairs of lines that meet (a stop of one in the other): %.1f%%"
          % (100 * m["lines_meeting"]))
    print("  stops per line: quartiles %s" % "/".join(str(q) for q in m["length_quartiles"]))
    g, a, b = m["gap_max"]
    print("  distance between consecutive stops: mean %.2f km, max %.2f km (%s - %s)" % (
        m["gap_mean"], g, a, b))
    print("  consecutive stops more than 1.5 km apart: %s" % (
        ", ".join(sorted({"%s-%s %.2f km" % (a, b, g) for g, a, b in m["gaps_over_1_5"]})),))
    print("  lines sharing a stretch of road with another line: %d of %d; stretches served by "
          "several lines: %d of %d" % (m["lines_sharing_trunk"], m["lines"], m["shared_edges"],
                                        m["edges"]))
    print("  lines per stop: mean %.2f; stops served by one line only: %d" % (
        m["lines_per_stop"], m["stops_on_one_line"]))
    print("  busiest stops: %s" % ", ".join("%s %d" % kv for kv in m["busiest_stops"]))
    print("  kinds of names: %s" % ", ".join("%s %d" % kv for kv in m["kinds"].items()))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=None, help="where to write the table")
    parser.add_argument("--check", default=None, metavar="FILE",
                        help="compare the table made with FILE instead of writing it")
    parser.add_argument("--quiet", action="store_true", help="print only problems")
    args = parser.parse_args(argv)
    try:
        rows, stations, places, line_places, log = generate()
    except buildermod.BuildError as e:
        print("generate_network: %s" % e, file=sys.stderr)
        return 2
    bad = figures.check_exact(rows, stations)
    if bad:
        for what, expected, found in bad:
            print("figure not met: %s: expected %r, found %r" % (what, expected, found),
                  file=sys.stderr)
        return 2
    text = render(rows, stations, places, line_places)
    if not args.quiet:
        report(rows, stations, places, line_places)
        print("stops named by their area or kind alone:")
        for line in log:
            if line.startswith("  "):
                print("  " + line.strip())
    if args.check:
        try:
            with open(args.check, encoding="utf-8", newline="") as f:
                committed = f.read()
        except OSError as e:
            print("generate_network: %s" % e, file=sys.stderr)
            return 1
        if committed != text:
            diff = difflib.unified_diff(committed.splitlines(), text.splitlines(),
                                        args.check, "generated", lineterm="", n=0)
            for k, line in enumerate(diff):
                if k >= 40:
                    print("...", file=sys.stderr)
                    break
                print(line, file=sys.stderr)
            print("generate_network: %s differs from what the generator makes" % args.check,
                  file=sys.stderr)
            return 1
        if not args.quiet:
            print("%s is what the generator makes" % args.check)
        return 0
    out = args.out or DEFAULT_OUT
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, out)
    if not args.quiet:
        print("wrote %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
