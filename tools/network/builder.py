# SPDX-License-Identifier: GPL-3.0-or-later
"""Lays the 321 lines on the street network, one row after the other in load order.

Every row that is not given verbatim is chosen among many candidate routes: a route runs
from a terminus along the cheapest streets (each candidate sees its own random street costs,
so lines share trunk roads without all being the same) and has exactly the length planned
for it. Among the candidates the builder keeps the one that best fits what the table as a
whole must come to: how many new stop names each row brings (the stop list is composed by
first appearance), how many lines pass stops whose names contain "天河", "医院" or "新村",
and the rows planned through particular stops.

So that one change joins almost any two stops, most routes are made across the heart of the
old city, in from one side and out on the other, and among the candidates those are kept
that meet many of the lines before them and take stops no such line serves yet onto one.
The suburban lines run long, right across the city, so that the outer stops lie on lines
that cross the heart too.
"""

import heapq
import math

from fixed_data import FIXED_ROWS, LINE_NAMES

LINE_COUNT = 321
TOTAL_STOPS = 6872
MIN_STOPS, MAX_STOPS = 7, 44
# Texts whose lines are counted, and how many lines must contain each.
CLASS_TEXTS = {"T": "天河", "H": "医院", "N": "新村"}
CLASS_TARGETS = {"T": 92, "H": 152, "N": 120}
# (row, position in the row, number of distinct names before that position).
CHECKPOINTS = [(40, 0, 381), (288, 19, 1370), (318, None, 1514)]
# How strongly a route favours streets other lines already run on (one choice per route),
# the share of lines routed across the centre through two of its great stops, the reward
# for serving stops only one line serves so far, and how much a terminus attracts further
# lines for each line already ending there.
PULLS = (0.0, 0.3, 1.0, 2.0)
HUBBED = 0.9
LONELY_BONUS = 0.6
# Most lines cross the heart of the old city (within HEART_RADIUS km of HEART), coming in
# from one side and going out on the other: lines that cross a small area from side to side
# meet each other there, so one change joins almost any two of them. A route is across when
# it passes the heart between its ends, both ends lie END_DISTANCE km or more from it, and
# they are at least END_ANGLE degrees apart as seen from it. Lines shorter than ACROSS_MIN
# stops cannot reach across.
HEART = (1.8, 2.7)
HEART_RADIUS = 1.3
END_DISTANCE = 2.0
END_ANGLE = 110.0
ACROSS_MIN = 12
# Share of candidate routes made across the heart, the cost of a route that is not across,
# the reward (per stop) for taking stops that no line across serves yet onto such a line, and
# the reward for meeting the lines laid before (at most, for meeting all of them).
ACROSS_SHARE = 0.9
NOT_ACROSS = 14.0
COVER_BONUS = 4.0
MEET_BONUS = 4.0
# How much dearer a street to a stop already met is for a route that has many new names to
# bring, at most (scaled by the share of new names it wants).
FRESH = 12.0
# Planned lengths: the suburban lines run long, right across the city; the city lines less.
FAR_LENGTH = (39, 3.5)
CITY_LENGTH = (15, 5.5)
# Rows of the table from which stops named after Tianhe that no line has met yet are sought.
TIANHE_LATE = 200
# Rounds of candidates tried for each row before a good enough one is taken.
MIN_ROUNDS = 3
TERMINUS_PULL = 1.0
# The great stops of the centre that lines cross the city by.
HUBS = {"广州火车站总站": 3.0, "海珠广场": 2.5, "东山总站": 2.0, "天河体育中心": 2.5, "人民中路": 2.0,
        "区庄": 2.0}
# New names left for the last row before each mark in CHECKPOINTS.
LAST_SHARE = 2
# The railway station terminus is the 121st name of the stop list (index 120).
STATION = "广州火车站总站"
STATION_INDEX = 120
# The first ten stops of line 1 and the stop where line 1 meets line 225.
LINE1_HEAD = FIXED_ROWS[1].split(">")[1:11]
TIANHE_NORTH_FIRST = [("天寿路", "林和中路"), ("林和中路", "天河东路"), ("体育中心东门", "时代广场"),
                      ("天润路", "林和中路"), ("林和中路", "天河路口"), ("龙口西", "林和中路")]
TIANHE_NORTH_EARLY = ["天寿路", "林和中路", "天河东路", "体育中心东门", "时代广场", "天润路", "天河路口",
                      "龙口西"]
VARIANT_BASES = {2: 3, 39: 40, 87: 86, 88: 86, 222: 221, 224: 223, 267: 266, 271: 270, 314: 313}
LOOP_ROWS = {249, 268, 277}


class BuildError(Exception):
    pass


def _number(line_name):
    digits = ""
    for ch in line_name:
        if ch.isdigit():
            digits += ch
        else:
            break
    return int(digits) if digits else None


def line_group(line_name):
    if line_name.startswith("旅游"):
        return "tour"
    num = _number(line_name)
    if num < 100:
        return "city"
    if num < 175:
        return "east"
    if num < 300:
        return "mixed"
    if num < 600:
        return "north"
    return "outer"


GROUP_DISTRICTS = {
    "city": {"荔湾": 3, "越秀": 3, "天河": 3, "海珠西": 3, "芳村": 2, "天河东": 1, "白云南": 1.5,
             "海珠东": 1.5, "石井": 1},
    "east": {"天河": 3, "天河东": 3, "海珠东": 2, "越秀": 2, "龙洞": 1.5, "黄埔": 1, "白云南": 1,
             "海珠西": 1.5, "荔湾": 1},
    "mixed": {"荔湾": 2, "越秀": 2, "天河": 2, "海珠西": 2, "芳村": 1.5, "天河东": 1.5, "白云南": 1.5,
              "海珠东": 1.5, "石井": 1, "龙洞": 1, "黄埔": 1, "白云北": 0.6, "番禺": 0.6},
    "north": {"白云北": 3, "白云南": 3, "石井": 2, "龙洞": 2, "越秀": 1, "天河": 1, "荔湾": 0.5},
    "outer": {"番禺": 3, "黄埔": 3, "海珠东": 2, "天河东": 2, "龙洞": 1, "天河": 1, "海珠西": 1},
    "tour": {"越秀": 3, "荔湾": 2, "天河": 2, "海珠西": 1},
}


class LinePlan:
    def __init__(self, row):
        self.row = row
        self.name = LINE_NAMES[row - 1]
        self.group = line_group(self.name)
        self.kind = "free"  # fixed, free, variant, loop, lollipop, segment, line225, final
        self.n = None
        self.segment = None  # names that must follow each other
        self.base = None
        self.last_new = None  # the last stop of the row that is new to the stop list
        self.fixed_flags = {}  # class -> bool known before the row is built
        self.tag = ""
        self.hubbed = False  # routed across the centre through two great stops


class Builder:
    def __init__(self, city, rng):
        self.city = city
        self.rng = rng
        self.nodes = city.nodes
        self.names = [n.name for n in city.nodes]
        self.id_of = city.by_name
        self.length = [{b: city.dist(a, b) * f for b, f in city.adj[a].items()}
                       for a in range(len(city.nodes))]
        self.cls = {c: {n.id for n in city.nodes if n.name and t in n.name}
                    for c, t in CLASS_TEXTS.items()}
        self.head_ids = {n.id for n in city.nodes
                         if n.name and any(h in n.name for h in LINE1_HEAD + ["南方大厦"])}
        self.rows = {}
        self.seen = set()
        self.order = []
        self.rows_of = {}  # node id -> rows through it
        self.sequences = set()
        self.class_rows = {c: 0 for c in CLASS_TEXTS}
        self.edge_use = {}
        self.ends = {}
        self.line_bits = {}  # node id -> bitset of the rows through it
        self.crossed = set()  # stops on a line across the heart
        # Every stop named after Tianhe is met before the stop list closes.
        self.tianhe_ids = sorted(n.id for n in city.nodes if n.name and "天河" in n.name
                                 and n.name not in ("天河北路", "天河南"))
        self.heart = {n.id for n in city.nodes if n.id in city.main and n.name
                     and math.hypot(n.x - HEART[0], n.y - HEART[1]) <= HEART_RADIUS}
        self.station_skipped = set()

    # -- planning ---------------------------------------------------------------------------
    def plan(self):
        rng = self.rng
        line_plans = {r: LinePlan(r) for r in range(1, LINE_COUNT + 1)}
        self.fixed_paths = {}
        for r, row in FIXED_ROWS.items():
            line_plans[r].kind = "fixed"
            path = [self.city.line_stops.get((r, s), self.id_of[s])
                    for s in row.split(">")[1:-1]]
            self.fixed_paths[r] = path
            line_plans[r].n = len(path)
        for r, base in VARIANT_BASES.items():
            line_plans[r].kind = "variant"
            line_plans[r].base = base
        for r in range(1, LINE_COUNT + 1):
            if line_plans[r].name.endswith("夜") and line_plans[r].kind == "free":
                line_plans[r].kind = "variant"
                line_plans[r].base = r - 1
        for r in LOOP_ROWS:
            line_plans[r].kind = "loop"
        line_plans[296].kind = "lollipop"
        line_plans[318].last_new = "新市总站"
        line_plans[225].kind = "line225"
        line_plans[225].fixed_flags["T"] = True
        for r in (319, 320, 321):
            line_plans[r].kind = "final"
        # The last three lines run only over stops met before; what they pass is settled up
        # front so that the counts are made up by the lines before them.
        line_plans[319].fixed_flags = {"T": False, "H": True, "N": True}
        line_plans[320].fixed_flags = {"T": False, "H": True, "N": False}
        line_plans[321].fixed_flags = {"T": True, "H": True, "N": False}
        line_plans[296].fixed_flags["N"] = True

        def eligible(r, lo, hi):
            s = line_plans[r]
            return lo <= r <= hi and s.kind == "free" and s.last_new is None \
                and s.group in ("city", "east", "mixed") and not s.segment

        # Lines through Tianhe North Road; the order of their neighbouring stops is fixed.
        early = [r for r in range(12, 243) if eligible(r, 12, 242)]
        early = sorted(rng.sample(early, 14))
        late = [r for r in range(244, 318) if eligible(r, 244, 317) or
                (line_plans[r].kind == "free" and line_plans[r].group in ("north", "outer")
                 and line_plans[r].last_new is None and not line_plans[r].segment)]
        late = sorted(rng.sample(late, 5))
        pairs = list(TIANHE_NORTH_FIRST)
        while len(pairs) < len(early):
            pairs.append(self._tianhe_north_pair(TIANHE_NORTH_EARLY))
        for r, pair in zip(early, pairs):
            line_plans[r].kind = "segment"
            line_plans[r].segment = [pair[0], "天河北路", pair[1]]
            line_plans[r].fixed_flags["T"] = True
            line_plans[r].tag = "tianhe-north"
        for r in late:
            line_plans[r].kind = "segment"
            line_plans[r].segment = list(self._tianhe_north_pair(TIANHE_NORTH_EARLY + ["林和西路"]))
            line_plans[r].segment.insert(1, "天河北路")
            line_plans[r].fixed_flags["T"] = True
            line_plans[r].tag = "tianhe-north"
        # Lines through Gangding on to Shida Jida (25 and 42 are lines 18 and 33).
        for r in [25, 42] + rng.sample([r for r in range(50, 240) if eligible(r, 50, 239)], 2):
            line_plans[r].kind = "segment"
            line_plans[r].segment = ["岗顶", "师大暨大"]
            line_plans[r].tag = "gangding"
        # Lines through Tianhe South.
        for r in rng.sample([r for r in range(20, 317) if eligible(r, 20, 316)], 9):
            line_plans[r].kind = "segment"
            line_plans[r].segment = ["天河南"]
            line_plans[r].fixed_flags["T"] = True
            line_plans[r].tag = "tianhe-south"
        for s in line_plans.values():
            if s.kind == "free":
                s.hubbed = rng.random() < HUBBED
        self._plan_lengths(line_plans)
        self.line_plans = line_plans
        return line_plans

    def _tianhe_north_pair(self, pool):
        c = self.nodes[self.id_of["天河北路"]]
        while True:
            a, b = self.rng.sample(pool, 2)
            na, nb = self.nodes[self.id_of[a]], self.nodes[self.id_of[b]]
            if (na.x - c.x) * (nb.x - c.x) + (na.y - c.y) * (nb.y - c.y) < 0:
                return (a, b)

    def _plan_lengths(self, line_plans):
        rng = self.rng
        fixed_total = sum(s.n for s in line_plans.values() if s.kind == "fixed")
        free = [s for s in line_plans.values() if s.kind != "fixed"]
        for s in free:
            if s.kind == "variant":
                continue
            if s.group == "tour":
                s.n = rng.randint(14, 20)
            elif s.kind == "loop":
                s.n = rng.randint(18, 28)
            elif s.kind == "final":
                s.n = rng.randint(22, 30)
            elif s.group in ("north", "outer"):
                s.n = int(round(rng.gauss(*FAR_LENGTH)))
            else:
                s.n = int(round(rng.gauss(*CITY_LENGTH)))
            s.n = max(MIN_STOPS + 1, min(MAX_STOPS - 1, s.n))
        for s in free:
            if s.kind == "variant":
                base = line_plans[s.base].n
                s.n = max(MIN_STOPS + 1, min(MAX_STOPS - 1, base + rng.randint(-4, 2)))
        line_plans[268].n = max(line_plans[268].n, 16)
        line_plans[225].n = max(line_plans[225].n, 20)
        line_plans[296].n = min(max(line_plans[296].n, 18), 30)
        line_plans[318].n = max(line_plans[318].n, 30)
        line_plans[319].n = 41  # 黄村 in the east to 外贸大学 in the north
        adjustable = [s for s in free if s.kind in ("free", "segment")]
        total = fixed_total + sum(s.n for s in free)
        while total != TOTAL_STOPS:
            s = rng.choice(adjustable)
            step = 1 if total < TOTAL_STOPS else -1
            if MIN_STOPS + 1 <= s.n + step <= MAX_STOPS - 1:
                s.n += step
                total += step

    # -- routing ----------------------------------------------------------------------------
    def tree(self, src, max_hops, blocked, rng, sigma=0.35, allowed=None, fresh=1.0):
        """Cheapest routes from src under this call's random street costs, up to max_hops.
        How strongly the call favours streets other lines run on varies from call to call, so
        that some candidates keep to the trunk roads and others open up new streets."""
        pull = rng.choice(PULLS)
        inf = float("inf")
        dist = {src: 0.0}
        hops = {src: 0}
        parent = {src: None}
        heap = [(0.0, src)]
        done = set()
        noise = {}
        length = self.length
        use = self.edge_use
        seen = self.seen
        if fresh != 1.0:
            pull = 0.0
        while heap:
            d, a = heapq.heappop(heap)
            if a in done:
                continue
            done.add(a)
            ha = hops[a]
            if ha >= max_hops:
                continue
            for b, w in length[a].items():
                if b in done or b in blocked:
                    continue
                if allowed is not None and b not in allowed:
                    continue
                key = (a, b) if a < b else (b, a)
                z = noise.get(key)
                if z is None:
                    z = noise[key] = math.exp(rng.gauss(0.0, sigma))
                # Streets other lines already run on are cheaper: lines gather on trunk roads.
                nd = d + w * z / (1.0 + pull * min(use.get(key, 0), 12))
                if fresh != 1.0 and b in seen:
                    nd += w * z * (fresh - 1.0)
                if nd < dist.get(b, inf):
                    dist[b] = nd
                    hops[b] = ha + 1
                    parent[b] = a
                    heapq.heappush(heap, (nd, b))
        return parent, hops

    def hop_distance(self, u, v, blocked, allowed=None):
        """The fewest streets from u to v, or None."""
        depth = {u: 0}
        frontier = [u]
        while frontier:
            nxt = []
            for a in frontier:
                for b in self.length[a]:
                    if b in depth or b in blocked or (allowed is not None and b not in allowed):
                        continue
                    depth[b] = depth[a] + 1
                    if b == v:
                        return depth[b]
                    nxt.append(b)
            frontier = nxt
        return None

    @staticmethod
    def walk(parent, node):
        """The tree path from the tree's root to node."""
        path = []
        while node is not None:
            path.append(node)
            node = parent[node]
        path.reverse()
        return path

    def exact_between(self, u, v, hops, blocked, rng, tries=12, allowed=None):
        """A simple path from u to v with exactly `hops` streets, through a turning point x
        whose cheapest distances from u and to v add up to the length wanted."""
        for _ in range(tries):
            pu, hu = self.tree(u, hops, blocked | {v}, rng, allowed=allowed)
            pv, hv = self.tree(v, hops, blocked | {u}, rng, allowed=allowed)
            pool = sorted(x for x in hu if x in hv and hops - 2 <= hu[x] + hv[x] <= hops
                          and hu[x] > 0 and hv[x] > 0)
            rng.shuffle(pool)
            pool.sort(key=lambda x: hops - hu[x] - hv[x])
            for x in pool[:30]:
                first = self.walk(pu, x)
                if hu[x] + hv[x] == hops:
                    second = list(reversed(self.walk(pv, x)))
                    if not set(first) & set(second[1:]):
                        return first + second[1:]
                rest = hops - hu[x]
                p2, h2 = self.tree(x, rest, blocked | set(first[:-1]), rng, allowed=allowed)
                if h2.get(v) == rest:
                    return first + self.walk(p2, v)[1:]
        return None

    # -- candidates -------------------------------------------------------------------------
    def termini_weights(self, line_plan, blocked):
        prefs = GROUP_DISTRICTS[line_plan.group]
        out = []
        for n in self.nodes:
            if n.terminus and n.id in self.city.main and n.id not in blocked:
                w = n.weight * prefs.get(n.district, 0.15) * (1 + TERMINUS_PULL * self.ends.get(n.id, 0))
                if w > 0:
                    out.append((n.id, w))
        return out

    def pick_weighted(self, items):
        total = sum(w for _, w in items)
        r = self.rng.uniform(0, total)
        for item, w in items:
            r -= w
            if r <= 0:
                return item
        return items[-1][0]

    def with_segment(self, seg, n, blocked, rng, allowed=None, start=None, h1=None,
                     allowed2=None, explore=1.0):
        """Routes of n stops that contain seg: a first leg into seg[0], seg, a last leg from
        seg[-1]. Yields one route per possible last stop."""
        L = len(seg)
        if L > n:
            return
        if start is not None:
            leg1 = [start]
            if seg[0] != start:
                return
        else:
            p1, hp1 = self.tree(seg[0], n - L, blocked | set(seg[1:]), rng, allowed=allowed)
            if h1 is not None:
                pool = [x for x in hp1 if hp1[x] == h1]
            else:
                pool = [x for x in hp1 if hp1[x] <= n - L]
            if not pool:
                return
            weighted = []
            for x in pool:
                node = self.nodes[x]
                w = (4.0 * node.weight if node.terminus else 0.25) * (1 + hp1[x])
                if x not in self.seen:
                    w *= explore
                weighted.append((x, w))
            a = self.pick_weighted(weighted)
            leg1 = list(reversed(self.walk(p1, a)))
        h2 = n - L - (len(leg1) - 1)
        if h2 < 0:
            return
        tail = seg[-1]
        if h2 == 0:
            yield leg1 + seg[1:]
            return
        avoid = blocked | set(leg1) | set(seg[:-1])
        avoid.discard(tail)
        p2, hp2 = self.tree(tail, h2, avoid, rng, allowed=allowed2 or allowed)
        ends = [x for x in hp2 if hp2[x] == h2]
        rng.shuffle(ends)
        for b in ends:
            yield leg1 + seg[1:] + self.walk(p2, b)[1:]

    def across_routes(self, c, n, blocked, rng, allowed=None, explore=1.0, want=0.0):
        """Routes of n stops through the heart stop c, out to both sides of the city: a first
        leg towards a random heading, a second leg away from it."""
        if n < 5:
            return
        ox, oy = HEART
        share = want / n
        fresh = 1.0 + FRESH * share * rng.choice((0.5, 1.0, 1.5)) if share > 0.15 else 1.0
        p1, hp1 = self.tree(c, n - 3, blocked, rng, allowed=allowed, fresh=fresh)
        heading = rng.uniform(0, 2 * math.pi)
        hx, hy = math.cos(heading), math.sin(heading)
        weighted = []
        for x, h in hp1.items():
            if h < 2:
                continue
            node = self.nodes[x]
            dx, dy = node.x - ox, node.y - oy
            d = math.hypot(dx, dy)
            if d < END_DISTANCE or (dx * hx + dy * hy) < 0.7 * d:
                continue
            w = (3.0 * node.weight if node.terminus else 0.4) * h
            if x not in self.seen:
                w *= explore
            weighted.append((x, w))
        if not weighted:
            return
        a = self.pick_weighted(weighted)
        leg1 = list(reversed(self.walk(p1, a)))
        h2 = n - len(leg1)
        na = self.nodes[a]
        ax, ay = na.x - ox, na.y - oy
        da = math.hypot(ax, ay)
        p2, hp2 = self.tree(c, h2, blocked | set(leg1[:-1]), rng, allowed=allowed, fresh=fresh)
        ends = []
        cos_max = math.cos(math.radians(END_ANGLE))
        for y, h in hp2.items():
            if h != h2:
                continue
            node = self.nodes[y]
            bx, by = node.x - ox, node.y - oy
            db = math.hypot(bx, by)
            if db >= END_DISTANCE and (ax * bx + ay * by) <= cos_max * da * db:
                ends.append(y)
        rng.shuffle(ends)
        for y in ends[:60]:
            yield leg1 + self.walk(p2, y)[1:]

    def variants(self, base, n, blocked, rng, allowed=None):
        m = len(base)
        lo = max(5, int(math.ceil(0.55 * m)))
        for _ in range(6):
            size = rng.randint(min(lo, n), min(m, n))
            i = rng.randint(0, m - size)
            core = base[i:i + size]
            extra = n - size
            e1 = rng.randint(0, extra)
            e2 = extra - e1
            front = []
            if e1:
                p1, h1 = self.tree(core[0], e1, blocked | set(core[1:]), rng, allowed=allowed)
                pool = [x for x in h1 if h1[x] == e1]
                if not pool:
                    continue
                front = list(reversed(self.walk(p1, rng.choice(pool))))[:-1]
            head = front + core
            if not e2:
                yield head
                continue
            avoid = blocked | set(head[:-1])
            p2, h2 = self.tree(head[-1], e2, avoid, rng, allowed=allowed)
            ends = [x for x in h2 if h2[x] == e2]
            rng.shuffle(ends)
            for b in ends[:60]:
                yield head + self.walk(p2, b)[1:]

    def loops(self, line_plan, n, blocked, rng):
        if line_plan.row == 268:
            t = self.id_of["龙归永兴村总站"]
            mid = self.exact_between(self.id_of["荷塘北"], self.id_of["龙归路口"], n - 3,
                                     blocked | {t}, rng)
            if mid:
                yield [t] + mid + [t]
            return
        weights = self.termini_weights(line_plan, blocked)
        t = self.pick_weighted(weights)
        nbrs = [b for b in self.city.adj[t] if b not in blocked]
        if len(nbrs) < 2:
            return
        a, c = rng.sample(nbrs, 2)
        mid = self.exact_between(a, c, n - 3, blocked | {t}, rng, tries=4)
        if mid:
            yield [t] + mid + [t]

    def lollipop(self, line_plan, n, blocked, rng):
        """A line that ends with a loop round the estate: ... 永泰新村 > ... > 永泰新村."""
        y = self.id_of["永泰新村"]
        nbrs = sorted(b for b in self.city.adj[y] if b not in blocked)
        pairs = [(a, c) for a in nbrs for c in nbrs if a < c]
        rng.shuffle(pairs)
        for a, c in pairs:
            others = set(nbrs) - {a, c}
            if not others:
                continue
            for h in range(2, 9):
                ring = self.exact_between(a, c, h, blocked | {y} | others, rng, tries=2)
                if ring:
                    seg = [y] + ring + [y]
                    yield from self.with_segment(seg, n, blocked, rng, h1=n - len(seg))
                    break

    def line225(self, line_plan, n, blocked, rng):
        # Stop 4 is 天河城广场 and stop 16 爱群大厦, twelve stops apart.
        a = self.id_of["天河城广场"]
        b = self.id_of["爱群大厦"]
        avoid = blocked | self.head_ids
        mid = self.exact_between(a, b, 12, avoid, rng)
        if not mid:
            return
        yield from self.with_segment(mid, n, avoid, rng, h1=3)

    # -- evaluation -------------------------------------------------------------------------
    def restricted(self, r):
        """Stops that row r may not use."""
        out = set()
        ids = self.id_of
        if ids[STATION] not in self.seen and self.station_mode(r) != "place":
            out.add(ids[STATION])
        if r < 318:
            out.add(ids["新市总站"])
        if r < 319:
            out |= {ids["黄村总站"], ids["外贸大学总站"]}
        if r < 320:
            out.add(ids["六榕路"])
        out |= {ids["夜"], ids["广州火车站总站\u3000"]}
        out |= set(self.city.line_stops.values())
        line_plan = self.line_plans[r]
        seg = set(line_plan.segment or [])
        for held in ("天河北路", "天河南"):
            if held not in seg:
                out.add(ids[held])
        return out

    def station_mode(self, r):
        """Before the railway station is met, rows keep the stop list short of its index; the
        first free row that can reach it places it exactly there."""
        if self.id_of[STATION] in self.seen:
            return None
        line_plan = self.line_plans[r]
        if line_plan.kind == "free" and line_plan.last_new is None \
                and len(self.seen) >= STATION_INDEX - (line_plan.n - 1) // 2 \
                and r not in self.station_skipped:
            return "place"
        return "cap"

    def capacity(self, r):
        line_plan = self.line_plans[r]
        factor = {"variant": 0.1, "segment": 0.5, "final": 0.0, "loop": 0.4, "lollipop": 0.4,
                  "line225": 0.3}.get(line_plan.kind, 0.6)
        return line_plan.n * factor

    def checkpoint_for(self, r):
        for (R, k, target) in CHECKPOINTS:
            if (k is None and r <= R) or (k is not None and r < R):
                return R, k, target
        return None

    def future_fixed(self, r, R, k):
        names = set()
        for rr in range(r + 1, R + (1 if k is None else 0)):
            if rr in self.fixed_paths:
                names |= {self.id_of[self.names[i]] for i in self.fixed_paths[rr]}
        if k is not None and R in self.fixed_paths:
            names |= {self.id_of[self.names[i]] for i in self.fixed_paths[R][:k]}
        return names - self.seen

    def free_rows_between(self, r, R, k):
        last = R if k is None else R - 1
        return [rr for rr in range(r, last + 1) if self.line_plans[rr].kind != "fixed"]

    def reach(self, c, line_plan):
        """How readily a row of this kind passes stops of a counted text: the Tianhe names
        lie in the centre, beyond the reach of most suburban lines."""
        if line_plan.kind == "final":
            return 0.05
        if c != "T":
            return 1.0
        if line_plan.kind in ("variant", "loop", "lollipop"):
            return 0.1
        return {"city": 1.0, "east": 1.2, "mixed": 1.0, "north": 0.0, "outer": 0.0,
                "tour": 0.3}[line_plan.group]

    def class_state(self, r):
        """For each counted text: True (row must contain it), False (must not), or a wish.
        The rows still to come that can carry the text share what is missing; rows that are
        unlikely to reach it (suburban lines for the Tianhe names) are not counted on."""
        line_plan = self.line_plans[r]
        out = {}
        for c in CLASS_TEXTS:
            if c in line_plan.fixed_flags:
                continue
            fixed_future = 0
            open_rows = 0
            capable = self.reach(c, line_plan)
            for rr in range(r + 1, LINE_COUNT + 1):
                s = self.line_plans[rr]
                if s.kind == "fixed":
                    fixed_future += any(i in self.cls[c] for i in self.fixed_paths[rr])
                elif c in s.fixed_flags:
                    fixed_future += 1 if s.fixed_flags[c] else 0
                else:
                    open_rows += 1
                    capable += self.reach(c, s)
            need = CLASS_TARGETS[c] - self.class_rows[c] - fixed_future
            mine = self.reach(c, line_plan)
            eager = 1.5 if c == "T" else 1.05
            if need <= 0:
                out[c] = ("must", False)
            elif need >= open_rows + 1 or (mine >= 1.0 and need >= 0.7 * capable):
                out[c] = ("must", True)
            elif capable > 0:
                out[c] = ("wish", self.rng.random() < eager * need * mine / capable)
            else:
                out[c] = ("wish", self.rng.random() < need / (open_rows + 1))
        return out

    def evaluate(self, r, path, ctx):
        line_plan = self.line_plans[r]
        n = line_plan.n
        if len(path) != n:
            return None
        pset = set(path)
        if line_plan.kind not in ("loop", "lollipop") and len(pset) != n:
            return None
        if pset & ctx["blocked"]:
            return None
        names = [self.names[i] for i in path]
        row_len = len(line_plan.name) + 1 + sum(len(x) + 1 for x in names)
        if row_len > 253:
            return None
        # 岗顶 directly followed by 师大暨大 only on the lines planned so.
        gd, sd = self.id_of["岗顶"], self.id_of["师大暨大"]
        follows = any(a == gd and b == sd for a, b in zip(path, path[1:]))
        if follows != (line_plan.tag == "gangding"):
            return None
        # Lines through 天河城广场 never reach the head of line 1, nor (before 225) 爱群大厦.
        if self.id_of["天河城广场"] in pset:
            if pset & self.head_ids:
                return None
            if r < 225 and self.id_of["爱群大厦"] in pset:
                return None
        key = tuple(path)
        if key in self.sequences:
            return None
        mode = ctx["station"]
        if mode == "cap" and len(self.seen | pset) >= STATION_INDEX:
            return None
        if mode == "place":
            st = self.id_of[STATION]
            if st not in pset or len(self.seen | set(path[:path.index(st)])) != STATION_INDEX:
                return None
        penalty = 0.0
        for c, (mode, want) in ctx["classes"].items():
            has = bool(pset & self.cls[c])
            if mode == "must" and has != want:
                return None
            if mode == "wish" and has != want:
                penalty += 6.0
        # New names.
        new = [i for i in dict.fromkeys(path) if i not in self.seen]
        cp = ctx["checkpoint"]
        if cp is not None:
            R, k, target, future, free_left, exact = cp
            if exact:
                if line_plan.last_new is not None and (not new or new[-1] != self.id_of[line_plan.last_new]):
                    return None
                if len(self.seen | pset | future) != target:
                    return None
            else:
                # The last row before the mark has the fewest ways to hit it exactly, so the
                # rows before it leave it only a little to add.
                other = len(pset - self.seen - future)
                budget = target - len(self.seen | future) - LAST_SHARE
                want = budget * ctx["share"]
                penalty += (4.0 if free_left > 3 else 10.0) * abs(other - want)
        elif line_plan.kind == "final":
            allowed_new = ctx["final_new"]
            if set(new) != allowed_new:
                return None
        # Shape: ends at termini, a line that goes somewhere, not a copy of another line.
        first, last = self.nodes[path[0]], self.nodes[path[-1]]
        if line_plan.kind not in ("loop",):
            if not first.terminus:
                penalty += 1.2
            if not last.terminus:
                penalty += 1.2
            prefs = GROUP_DISTRICTS[line_plan.group]
            if prefs.get(first.district, 0) == 0 and prefs.get(last.district, 0) == 0:
                penalty += 2.0
            travel = sum(self.city.dist(a, b) for a, b in zip(path, path[1:]))
            straight = math.hypot(first.x - last.x, first.y - last.y)
            ratio = travel / (straight + 0.5)
            if ratio > 2.0:
                penalty += min(6.0, 1.5 * (ratio - 2.0))
        overlap = {}
        for i in pset:
            for rr in self.rows_of.get(i, ()):
                overlap[rr] = overlap.get(rr, 0) + 1
        for rr, cnt in overlap.items():
            if rr == line_plan.base:
                continue
            if cnt >= 0.8 * n:
                penalty += 2.0
        # Lines that also serve stops only one line serves so far tie the suburbs in.
        if ctx.get("want", 0) <= 3:
            lonely = sum(1 for i in pset if len(self.rows_of.get(i, ())) == 1)
            penalty -= LONELY_BONUS * min(lonely, 8)
        near_mark = cp is not None and cp[4] <= 3
        # Lines across the heart; those that take stops no such line serves yet onto one are
        # preferred. The last rows before a mark of the stop list are left to hit it.
        if line_plan.kind in ("free", "segment", "variant", "line225"):
            if self.across(path):
                bare = sum(1 for i in pset if i in self.seen and i not in self.crossed)
                penalty -= COVER_BONUS * min(bare, 12)
            elif not near_mark:
                penalty += NOT_ACROSS
        if r >= TIANHE_LATE:  # the stop list must hold every stop named after Tianhe
            penalty -= 4.0 * sum(1 for i in self.tianhe_ids if i in pset and i not in self.seen)
        if self.rows:  # lines that meet many of the lines before them
            hit = 0
            for i in pset:
                hit |= self.line_bits.get(i, 0)
            penalty -= MEET_BONUS * bin(hit).count("1") / len(self.rows)
        return penalty

    def across(self, path):
        """Whether a route crosses the heart of the city: through it, with its two ends well
        outside and on opposite sides."""
        if not any(i in self.heart for i in path[1:-1]):
            return False
        a, b = self.nodes[path[0]], self.nodes[path[-1]]
        ax, ay, bx, by = a.x - HEART[0], a.y - HEART[1], b.x - HEART[0], b.y - HEART[1]
        da, db = math.hypot(ax, ay), math.hypot(bx, by)
        if min(da, db) < END_DISTANCE:
            return False
        return (ax * bx + ay * by) / (da * db) <= math.cos(math.radians(END_ANGLE))

    def context(self, r):
        line_plan = self.line_plans[r]
        ctx = {"blocked": self.restricted(r), "classes": self.class_state(r), "checkpoint": None,
               "station": self.station_mode(r)}
        for c, want in line_plan.fixed_flags.items():
            if line_plan.kind == "final":
                ctx["classes"][c] = ("must", want)
        for c, (mode, want) in ctx["classes"].items():
            if mode == "must" and not want:
                ctx["blocked"] = ctx["blocked"] | self.cls[c]
        if line_plan.segment:
            ctx["blocked"] -= {self.id_of[s] for s in line_plan.segment}
        cp = self.checkpoint_for(r) if line_plan.kind != "final" else None
        if cp is not None:
            R, k, target = cp
            future = self.future_fixed(r, R, k)
            free_left = len(self.free_rows_between(r, R, k))
            ctx["checkpoint"] = (R, k, target, future, free_left, free_left == 1)
            # This row's part of what is still to come, by how many new names rows of its
            # kind can bring (the last row's small part is kept aside).
            rows = self.free_rows_between(r, R, k)[:-1] or [r]
            total = sum(self.capacity(rr) for rr in rows)
            ctx["share"] = self.capacity(r) / total if total > 0 else 1.0
            want = (target - len(self.seen | future) - LAST_SHARE) * ctx["share"]
            ctx["want"] = want
            ctx["explore"] = 1.0 + 3.0 * max(0.0, want - 2.0)
        if line_plan.kind == "final":
            ctx["final_new"] = {319: {self.id_of["黄村总站"], self.id_of["外贸大学总站"]},
                                320: {self.id_of["六榕路"]}, 321: set()}[r]
            ctx["allowed"] = self.seen | ctx["final_new"]
        return ctx

    def candidates(self, r, ctx, rng):
        line_plan = self.line_plans[r]
        n = line_plan.n
        blocked = ctx["blocked"]
        allowed = ctx.get("allowed")
        if line_plan.kind == "variant" and not ctx.get("relaxed"):
            base = self.rows.get(line_plan.base) or self.fixed_paths[line_plan.base]
            base = [i for i in base if i not in blocked]
            yield from self.variants(base, n, blocked, rng)
            return
        if line_plan.kind == "loop":
            yield from self.loops(line_plan, n, blocked, rng)
            return
        if line_plan.kind == "lollipop":
            yield from self.lollipop(line_plan, n, blocked, rng)
            return
        if line_plan.kind == "line225":
            yield from self.line225(line_plan, n, blocked, rng)
            return
        if line_plan.kind == "final":
            if r == 319:
                # From 黄村 in the east to 外贸大学 in the north, and maybe on a little.
                u, v = self.id_of["黄村总站"], self.id_of["外贸大学总站"]
                free = blocked - ctx["final_new"]
                least = self.hop_distance(u, v, free, allowed)
                if least is None or least > n - 1:
                    return
                h = rng.randint(least, n - 1)
                mid = self.exact_between(u, v, h, free, rng, tries=3, allowed=allowed)
                if mid:
                    yield from self.with_segment(mid, n, free, rng, allowed=allowed, h1=0)
                return
            if r == 320:
                yield from self.with_segment([self.id_of["六榕路"]], n,
                                             blocked - ctx["final_new"], rng, allowed=allowed)
                return
        if ctx["station"] == "place":
            yield from self.with_segment([self.id_of[STATION]], n, blocked, rng)
            return
        if line_plan.segment:
            seg = [self.id_of[s] for s in line_plan.segment]
            yield from self.with_segment(seg, n, blocked, rng, allowed=allowed)
            return
        if line_plan.last_new is not None:
            # New names first, then on over known stops only.
            last = self.id_of[line_plan.last_new]
            yield from self.with_segment([last], n, blocked - {last}, rng,
                                         allowed2=self.seen | {last})
            return
        musts = [c for c, (mode, want) in ctx["classes"].items() if mode == "must" and want]
        # Across the heart, mostly; half as often when the row must reach a counted text.
        share = ACROSS_SHARE if not musts else ACROSS_SHARE / 2
        if n >= ACROSS_MIN and rng.random() < share:
            pool = sorted(i for i in self.heart if i not in blocked
                          and (allowed is None or i in allowed))
            if pool:
                yield from self.across_routes(rng.choice(pool), n, blocked, rng, allowed=allowed,
                                              explore=ctx.get("explore", 1.0),
                                              want=ctx.get("want", 0.0))
                return
        if line_plan.hubbed and ctx["attempt"] < ctx["rounds"] * 0.6 and ctx.get("want", 0) <= 4:
            # Across the centre through two of its great stops, as most lines of the city run.
            hubs = [(self.id_of[h], w) for h, w in HUBS.items()
                    if self.id_of[h] not in blocked and (allowed is None or self.id_of[h] in allowed)]
            if len(hubs) >= 2:
                h1 = self.pick_weighted(hubs)
                h2 = self.pick_weighted([(h, w) for h, w in hubs if h != h1])
                p, hp = self.tree(h1, n - 1, blocked, rng, allowed=allowed)
                if h2 in hp and hp[h2] <= n - 3:
                    seg = self.walk(p, h2)
                    yield from self.with_segment(seg, n, blocked, rng, allowed=allowed,
                                                 explore=ctx.get("explore", 1.0))
                    return
        unmet = [i for i in self.tianhe_ids if i not in self.seen and i not in blocked
                 and (allowed is None or i in allowed)]
        if unmet and r >= TIANHE_LATE and rng.random() < 0.6:
            yield from self.with_segment([rng.choice(unmet)], n, blocked, rng, allowed=allowed,
                                         explore=ctx.get("explore", 1.0))
            return
        # A via stop of a counted text the row wishes for, now and then.
        wishes = [c for c, (mode, want) in ctx["classes"].items() if want]
        if wishes and rng.random() < 0.7:
            c = rng.choice(wishes)
            pool = sorted(i for i in self.cls[c] if i in self.city.main and i not in blocked
                          and (allowed is None or i in allowed))
            if pool:
                via = rng.choice(pool)
                yield from self.with_segment([via], n, blocked, rng, allowed=allowed,
                                             explore=ctx.get("explore", 1.0))
                return
        weights = self.termini_weights(line_plan, blocked)
        if allowed is not None:
            weights = [(i, w) for i, w in weights if i in allowed]
        explore = ctx.get("explore", 1.0)
        weights = [(i, w * (explore if i not in self.seen else 1.0)) for i, w in weights]
        a = self.pick_weighted(weights)
        yield from self.with_segment([a], n, blocked, rng, start=a, allowed=allowed)

    def search(self, r, rounds):
        line_plan = self.line_plans[r]
        ctx = self.context(r)
        best = None
        ctx["rounds"] = rounds
        for attempt in range(rounds):
            ctx["attempt"] = attempt
            if best is None and attempt == rounds // 2 and line_plan.kind == "variant":
                ctx["relaxed"] = True  # no variant of the base line fits: route it afresh
            tried = 0
            for path in self.candidates(r, ctx, self.rng):
                tried += 1
                if tried > 150:
                    break
                score = self.evaluate(r, path, ctx)
                if score is None:
                    continue
                if best is None or score < best[0]:
                    best = (score, path)
            if attempt + 1 < MIN_ROUNDS and attempt < rounds // 2:
                continue
            if best is not None and (best[0] < 1.5 or (attempt >= 8 and best[0] < 4) or attempt >= 20):
                break
        return best[1] if best else None

    def build_row(self, r):
        line_plan = self.line_plans[r]
        ctx = self.context(r)
        exact = (ctx["checkpoint"] is not None and ctx["checkpoint"][5]) or ctx["station"] == "place"
        rounds = 400 if exact or line_plan.kind in ("line225", "loop") else 40
        if line_plan.kind == "final" and r < LINE_COUNT:
            # The last lines run over known stops only; if the planned length does not fit,
            # a near one does and the last line takes up the difference.
            planned = line_plan.n
            last = self.line_plans[LINE_COUNT]
            for delta in (0, 1, -1, 2, -2, 3, -3, 4, -4, 6, -6, 8, -8):
                n = planned + delta
                rest = last.n - delta
                if not (MIN_STOPS < n < MAX_STOPS and MIN_STOPS < rest < MAX_STOPS):
                    continue
                line_plan.n = n
                path = self.search(r, 30)
                if path is not None:
                    last.n = rest
                    return path
            line_plan.n = planned
            path = None
        else:
            path = self.search(r, rounds)
        if path is None:
            ctx = self.context(r)
            raise BuildError("no route found for row %d (%s, %s, %d stops; %s, station %s)"
                             % (r, line_plan.name, line_plan.kind, line_plan.n, ctx["classes"], ctx["station"]))
        return path

    def commit(self, r, path):
        self.rows[r] = path
        self.sequences.add(tuple(path))
        for i in path:
            i = self.id_of[self.names[i]]  # a name counts once, wherever it stands
            if i not in self.seen:
                self.seen.add(i)
                self.order.append(i)
        for i in set(path):
            self.rows_of.setdefault(i, []).append(r)
            self.line_bits[i] = self.line_bits.get(i, 0) | (1 << r)
        if self.across(path):
            self.crossed |= set(path)
        pset = set(path)
        for c in CLASS_TEXTS:
            if pset & self.cls[c]:
                self.class_rows[c] += 1
        for a, b in zip(path, path[1:]):
            key = (a, b) if a < b else (b, a)
            self.edge_use[key] = self.edge_use.get(key, 0) + 1
        for i in (path[0], path[-1]):
            self.ends[i] = self.ends.get(i, 0) + 1

    STATE = ("rows", "seen", "order", "rows_of", "sequences", "class_rows", "edge_use", "ends",
             "line_bits", "crossed")

    def snapshot(self):
        state = {}
        for k in self.STATE:
            v = getattr(self, k)
            if k == "rows_of":
                state[k] = {i: list(rs) for i, rs in v.items()}
            else:
                state[k] = v.copy()
        state["n"] = {r: s.n for r, s in self.line_plans.items()}
        return state

    def restore(self, state):
        for k in self.STATE:
            setattr(self, k, state[k])
        for r, n in state["n"].items():
            self.line_plans[r].n = n

    def one_row(self, r):
        if self.line_plans[r].kind == "fixed":
            return self.fixed_paths[r]
        try:
            return self.build_row(r)
        except BuildError:
            if self.station_mode(r) != "place":
                raise
            # The station could not be placed exactly here; the next free row tries.
            self.station_skipped.add(r)
            return self.build_row(r)

    def build(self):
        """All rows in load order. The few rows before each mark of the stop list are built
        together and built again from the same state when the last of them cannot reach the
        mark exactly."""
        self.plan()
        windows = {}
        for (R, k, _) in CHECKPOINTS:
            free = [rr for rr in range(1, (R if k is None else R - 1) + 1)
                    if self.line_plans[rr].kind != "fixed"]
            windows[free[-3]] = free[-1]
        r = 1
        while r <= LINE_COUNT:
            if r in windows:
                end = windows[r]
                state = self.snapshot()
                for attempt in range(12):
                    try:
                        for rr in range(r, end + 1):
                            self.commit(rr, self.one_row(rr))
                        break
                    except BuildError:
                        if attempt == 11:
                            raise
                        self.restore(state)
                        state = self.snapshot()
                r = end + 1
                continue
            self.commit(r, self.one_row(r))
            r += 1
        return self.rows
