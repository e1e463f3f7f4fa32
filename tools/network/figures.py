# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks a network table against every figure it must satisfy and measures how city-like it
is. Works on the finished texts only (route rows, stop list, places), not on the builder's
state, and answers the queries the way the program does: by plain substring search over the
stop sequences."""

import math

from fixed_data import FIXED_ROWS, LINE_NAMES
from transfer_rule import line_bitsets, stops_of, union_over


def split_row(row):
    j = row.find(">")
    if j < 0:
        return "", row
    return row[:j], row[j + 1:]


def first_appearance(seqs, upto):
    order, seen = [], set()
    for seq in seqs[:upto]:
        for s in stops_of(seq):
            if s not in seen:
                seen.add(s)
                order.append(s)
    return order


def is_ideograph(ch):
    return "\u4e00" <= ch <= "\u9fff" or "\u3400" <= ch <= "\u4dbf"


def findlab(seqs, lines, name):
    """The neighbouring stops of `name` over the given lines, as the stop lookup collects them."""
    found = []

    def offer(s):
        if s not in found:
            found.append(s)

    for i in lines:
        st = stops_of(seqs[i - 1])
        n = len(st)
        if st and name == st[0] and n > 1:
            offer(st[1])
        if st and name == st[-1] and n > 1:
            offer(st[-2])
        for j in range(1, n - 1):
            if name == st[j]:
                offer(st[j - 1])
                offer(st[j + 1])
    return found


def findstab(seqs, midstop, start, dest, a, b):
    def positions(seq, text):
        pos_text = pos_mid = 0
        for p, s in enumerate(stops_of(seq), 1):
            if text in s:
                pos_text = p
            if midstop in s:
                pos_mid = p
        return pos_text, pos_mid

    s1, t1 = positions(seqs[a - 1], start)
    s2, t2 = positions(seqs[b - 1], dest)
    return abs(s1 - t1) + abs(s2 - t2)


def transfer(seqs, start, dest):
    """Direct lines, or else the transfer records (stops, start line, destination line, stop)."""
    direct = [i for i in range(1, len(seqs) + 1) if start in seqs[i - 1] and dest in seqs[i - 1]]
    if direct:
        return direct, []
    first = [i for i in range(1, len(seqs) + 1) if start in seqs[i - 1]]
    second = [i for i in range(1, len(seqs) + 1) if dest in seqs[i - 1]]
    records = []
    for a in first:
        for s in stops_of(seqs[a - 1]):
            hit = False
            for b in second:
                if s in seqs[b - 1]:
                    records.append((findstab(seqs, s, start, dest, a, b), a, b, s))
                    hit = True
            if hit:
                break
    return [], records


def check_exact(rows, stations):
    """Every exact figure; returns a list of (what, expected, found) that do not hold."""
    bad = []

    def expect(what, expected, found):
        if expected != found:
            bad.append((what, expected, found))

    expect("route rows", 321, len(rows))
    names = [split_row(r)[0] for r in rows]
    seqs = [split_row(r)[1] for r in rows]
    expect("line names", LINE_NAMES, names)
    for i, row in FIXED_ROWS.items():
        expect("row %d" % i, row, rows[i - 1])
    counts = [seq.count(">") for seq in seqs]
    expect("stops in all rows", 6872, sum(counts))
    expect("shortest line", (7, [164]), (min(counts), [i + 1 for i, c in enumerate(counts) if c == min(counts)]))
    expect("longest line", (44, [243]), (max(counts), [i + 1 for i, c in enumerate(counts) if c == max(counts)]))
    expect("longest route row", 253, max(len(r) for r in rows))
    all_names = [s for seq in seqs for s in stops_of(seq)]
    expect("longest stop name", 15, max(len(s) for s in all_names))
    distinct = set(all_names)
    expect("distinct stop names", 1517, len(distinct))
    composed = first_appearance(seqs, 318)
    expect("stop list as composed", composed, stations)
    expect("stop list size", 1514, len(stations))
    for k, v in ((0, "芳村花园小区总站"), (19, "东山总站"), (120, "广州火车站总站"), (381, "夜"),
                 (1370, "广州火车站总站\u3000"), (1513, "新市总站")):
        expect("stop list %d" % k, v, stations[k] if k < len(stations) else None)
    row318_new = [s for s in dict.fromkeys(stops_of(seqs[317])) if s not in set(first_appearance(seqs, 317))]
    expect("last new name of row 318", "新市总站", row318_new[-1] if row318_new else None)
    for r, new in ((319, ["黄村总站", "外贸大学总站"]), (320, ["六榕路"]), (321, [])):
        before = set(first_appearance(seqs, r - 1))
        expect("new names of row %d" % r, new,
               [s for s in dict.fromkeys(stops_of(seqs[r - 1])) if s not in before])
    # Characters.
    dots = [s for s in distinct if "." in s]
    spaces = [s for s in distinct if "\u3000" in s]
    expect("names with '.'", ["筲箕窝（广州师专.金钥匙学校）"], dots)
    expect("names with U+3000", ["广州火车站总站\u3000"], spaces)
    odd = sorted(s for s in distinct if not all(is_ideograph(c) or c in "（）.\u3000" for c in s))
    expect("names with other characters", [], odd)
    expect("line name characters", [], [n for n in names if not all(
        c.isdigit() or is_ideograph(c) or c in "AB" for c in n)])
    # Loops and repeats.
    for r in (118, 249, 268, 277):
        st = stops_of(seqs[r - 1])
        expect("loop %d ends at its first stop" % r, st[0], st[-1])
    st = stops_of(seqs[267])
    expect("line 524", ("龙归永兴村总站", "荷塘北", "龙归路口"), (st[0], st[1], st[-2]))
    expect("804 names 永泰新村 twice", 2, stops_of(seqs[295]).count("永泰新村"))
    expect("row 65 repeats a stop", True, len(set(stops_of(seqs[64]))) < counts[64])
    repeats = [i + 1 for i, seq in enumerate(seqs) if len(set(stops_of(seq))) < counts[i]]
    expect("rows that repeat a stop", [65, 118, 249, 268, 277, 296], repeats)
    for r in (249, 268, 277):
        st = stops_of(seqs[r - 1])
        expect("loop %d repeats only its terminus" % r, len(st) - 1, len(set(st)))
    expect("identical rows", len(rows), len(set(rows)))
    expect("identical stop sequences", len(seqs), len(set(seqs)))
    # Query figures.
    def lines_with(text):
        return [i + 1 for i, seq in enumerate(seqs) if text in seq]

    expect("lines with 天河", 92, len(lines_with("天河")))
    expect("lines with 天河南", 9, len(lines_with("天河南")))
    gd = lines_with("岗顶>师大暨大")
    expect("lines with 岗顶>师大暨大", 5, len(gd))
    expect("18, 33 and 298 among them", True, {"18", "33", "298"} <= {names[i - 1] for i in gd})
    expect("stop-list names with 天河", 16, len([s for s in stations if "天河" in s]))
    tb = lines_with("天河北路")
    expect("lines with 天河北路", 20, len(tb))
    expect("neighbours of 天河北路", ["天寿路", "林和中路", "天河东路", "体育中心东门", "时代广场", "天润路",
                                   "天河路口", "龙口西", "林和西路"], findlab(seqs, tb, "天河北路"))
    expect("天河北公交总站 is a stop", True, "天河北公交总站" in distinct)
    expect("天河北 is no stop", False, "天河北" in distinct)
    expect("neighbours of 天河北", [], findlab(seqs, tb, "天河北"))
    expect("lines with 医院", 152, len(lines_with("医院")))
    expect("lines with 新村", 120, len(lines_with("新村")))
    expect("lines with 天河城广场 and no stop 天河城", True, any(
        "天河城广场" in seqs[i - 1] and "天河城" not in stops_of(seqs[i - 1]) for i in lines_with("天河城")))
    direct, records = transfer(seqs, "南方大厦", "天河城")
    expect("direct lines 南方大厦-天河城", [], direct)
    expect("first transfer record", (13, 1, 225, "爱群大厦"), records[0] if records else None)
    st225 = stops_of(seqs[224])
    expect("line 225 name", "277", names[224])
    expect("爱群大厦 on line 225", 16, max(p for p, s in enumerate(st225, 1) if "爱群大厦" in s))
    expect("天河城 on line 225", (4, "天河城广场"),
           max((p, s) for p, s in enumerate(st225, 1) if "天河城" in s))
    expect("南方大厦 on line 1", 10, stops_of(seqs[0]).index("南方大厦") + 1)
    return bad


def measure(rows, stations, places, line_places=None):
    """Realism figures: connectivity by the transfer rule, spacing, sharing, variety.
    line_places gives, by (name, line index), where a line's stop stands when that is not
    where the name's place says."""
    line_places = line_places or {}
    seqs = [split_row(r)[1] for r in rows]
    n = len(seqs)
    names = sorted({s for seq in seqs for s in stops_of(seq)})
    contains, reach_line = line_bitsets(seqs, set(names) | set(stations))
    reach = {s: contains[s] | union_over(contains[s], reach_line) for s in stations}
    pairs = ok = direct = 0
    for a in stations:
        ra, la = reach[a], contains[a]
        for b in stations:
            if a is b:
                continue
            pairs += 1
            lb = contains[b]
            if la & lb:
                direct += 1
                ok += 1
            elif ra & lb:
                ok += 1
    # Spacing of consecutive stops.
    gaps = []
    for r, seq in enumerate(seqs, 1):
        st = stops_of(seq)
        at = [line_places.get((s, r), places[s]) for s in st]
        for k in range(1, len(st)):
            if st[k - 1] != st[k]:
                gaps.append((math.dist(at[k - 1], at[k]), st[k - 1], st[k]))
    gaps.sort()
    # Lines per stop (whole stops, not substrings).
    per_stop = {}
    for i, seq in enumerate(seqs):
        for s in set(stops_of(seq)):
            per_stop[s] = per_stop.get(s, 0) + 1
    # Trunk sharing: pairs of consecutive stops served by more than one line.
    edges = {}
    for i, seq in enumerate(seqs):
        st = stops_of(seq)
        for a, b in zip(st, st[1:]):
            key = (a, b) if a < b else (b, a)
            edges.setdefault(key, set()).add(i)
    shared_lines = set()
    for key, ls in edges.items():
        if len(ls) > 1:
            shared_lines |= ls
    kinds = {}
    for label, test in (("路口", lambda s: s.endswith("路口") or s.endswith("大道口")),
                        ("总站", lambda s: "总站" in s or s.endswith("公交场")),
                        ("村", lambda s: s.endswith("村") or "村（" in s),
                        ("医院", lambda s: "医院" in s),
                        ("学校", lambda s: any(t in s for t in ("学校", "中学", "小学", "大学", "学院"))),
                        ("市场", lambda s: "市场" in s or s.endswith("墟")),
                        ("公园", lambda s: "公园" in s),
                        ("桥", lambda s: "桥" in s),
                        ("码头", lambda s: "码头" in s or "渡口" in s),
                        ("新村/花园", lambda s: "新村" in s or "花园" in s or "小区" in s)):
        kinds[label] = sum(1 for s in names if test(s))
    # Pairs of lines that meet, by the same rule: a stop of the one in the other's sequence.
    meet = sum(bin(bits & ~(1 << i)).count("1") for i, bits in enumerate(reach_line))
    lengths = sorted(seq.count(">") for seq in seqs)
    return {
        "pairs": pairs, "connected": ok, "direct": direct,
        "lines_meeting": meet / (n * (n - 1)),
        "length_quartiles": [lengths[len(lengths) * q // 4] for q in (1, 2, 3)],
        "connected_share": ok / pairs, "direct_share": direct / pairs,
        "gap_mean": sum(g for g, _, _ in gaps) / len(gaps), "gap_max": gaps[-1],
        "gaps_over_1_5": [(round(g, 2), a, b) for g, a, b in gaps if g > 1.5],
        "lines_per_stop": sum(per_stop.values()) / len(per_stop),
        "stops_on_one_line": sum(1 for v in per_stop.values() if v == 1),
        "busiest_stops": sorted(per_stop.items(), key=lambda kv: -kv[1])[:8],
        "edges": len(edges), "shared_edges": sum(1 for ls in edges.values() if len(ls) > 1),
        "lines_sharing_trunk": len(shared_lines), "lines": n, "kinds": kinds,
    }
