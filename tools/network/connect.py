# SPDX-License-Identifier: GPL-3.0-or-later
"""How well the network connects, by the transfer search's own rule, and the naming of a few
stops by their area or kind alone.

The transfer search matches stop names as plain substrings: a start line connects to a
destination line when any stop name of the first occurs anywhere in the second's stop
sequence. So a stop called just by its area ("海珠", like the given "天河") or by its kind
("医院", "新村", "市场", as stops in the suburbs often are) joins its lines to every line
through a stop whose name contains that word. The network is laid out first; then, one at a
time, the stops whose new name joins the worst-connected lines best are renamed, until the
share of connected pairs of stop-list names reaches the goal.
"""

import city as citymod
from builder import CLASS_TEXTS
from fixed_data import FIXED_ROWS
from transfer_rule import line_bitsets, names_by_line, stops_of, union_over

# Words a stop may be called by alone: its area (then it must lie in one of the districts
# given), or its kind (then its name must already end in that word).
AREA_WORDS = {"海珠": ("海珠西", "海珠东"), "黄埔": ("黄埔",), "白云": ("白云南", "白云北"),
              "芳村": ("芳村",), "东山": ("越秀",), "沙河": ("天河", "龙洞"), "石牌": ("天河",),
              "荔湾": ("荔湾",), "越秀": ("越秀",), "客村": ("海珠西",), "江南": ("海珠西",),
              "石井": ("石井",), "龙洞": ("龙洞",), "东圃": ("天河东",), "新港": ("海珠东",)}
KIND_WORDS = ["医院", "新村", "花园", "市场", "公园", "广场", "中学", "小学", "大厦", "牌坊", "码头",
              "村委", "工业区", "卫生院", "幼儿园", "派出所", "邮局", "酒店", "宾馆", "电影院", "商场",
              "加油站", "汽车站", "工业园", "住宅区", "山庄", "小区", "农场", "林场", "水厂", "渡口",
              "中医院", "人民医院", "科技园", "体育馆", "百货", "村口", "镇政府"]


def connectivity(seqs, stations):
    """Share of ordered pairs of distinct stop-list names joined directly or with one change,
    the share for each name, the lines each line reaches, and the lines containing each name."""
    names = set(stations)
    for q in seqs:
        names.update(stops_of(q))
    contains, reach_line = line_bitsets(seqs, names)
    by_line = names_by_line(contains, stations, len(seqs))
    total = 0
    per = {}
    m = len(stations)
    for k, a in enumerate(stations):
        reach = contains[a] | union_over(contains[a], reach_line)
        joined = union_over(reach, by_line)
        c = bin(joined).count("1") - ((joined >> k) & 1)
        per[a] = c / (m - 1)
        total += c
    return total / (m * (m - 1)), per, reach_line, contains


def _classes(name):
    return frozenset(c for c, t in CLASS_TEXTS.items() if t in name)


def improve(city, b, goal, limit, log):
    """Renames stops to area or kind words until `goal` is reached; returns the share."""
    fixed = set()
    for row in FIXED_ROWS.values():
        fixed.update(row.split(">")[1:-1])
    words = list(AREA_WORDS) + KIND_WORDS
    words = [w for w in words if w not in city.by_name]
    renamed = 0
    done = set()
    while True:
        seqs = [">".join(b.names[i] for i in b.rows[r]) + ">" for r in range(1, 322)]
        order = []
        seen = set()
        for r in range(1, 319):
            for i in b.rows[r]:
                if i not in seen:
                    seen.add(i)
                    order.append(i)
        stations = [b.names[i] for i in order]
        share, per, reach_line, contains = connectivity(seqs, stations)
        log.append("connected pairs %.4f after %d renamings" % (share, renamed))
        if share >= goal or renamed >= limit or not words:
            return share
        weight = []
        for q in seqs:
            st = [s for s in stops_of(q) if s in per]
            weight.append(sum(1.0 - per[s] for s in st) / max(1, len(st)))
        lines_with = {w: sum(1 << i for i, q in enumerate(seqs) if w in q) for w in words}
        best = None
        for i in sorted(b.rows_of):
            node = city.nodes[i]
            name = node.name
            if name in fixed or node.terminus or node.crossing or i in done \
                    or any(t in name for t in citymod.RESERVED_TEXTS):
                continue
            cls = _classes(name)
            lines = b.rows_of[i]
            for w in words:
                if len(w) >= len(name) or _classes(w) != cls:
                    continue
                areas = AREA_WORDS.get(w)
                if areas is not None and node.district not in areas:
                    continue
                if areas is None and not name.endswith(w):
                    continue  # only the stop at a market is called just "市场"

                gain = 0.0
                for r in lines:
                    gain += weight[r - 1] * bin(lines_with[w] & ~reach_line[r - 1]).count("1")
                if best is None or gain > best[0]:
                    best = (gain, i, w)
        if best is None:
            return share
        _, i, w = best
        log.append("  %s -> %s (%d lines)" % (city.nodes[i].name, w, len(b.rows_of[i])))
        city.set_name(city.nodes[i], w)
        b.names[i] = w
        done.add(i)
        words.remove(w)
        renamed += 1
