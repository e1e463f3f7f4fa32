# SPDX-License-Identifier: GPL-3.0-or-later
"""The street network the bus lines run on: stops with places and names, joined by streets.

The fixed stops (those of the given route rows and a few more) stand where geography.py puts
them and are joined in the order the given rows run. Around them every district is covered
with a slightly turned and jittered street grid; a grid stop that falls next to a fixed stop
becomes that stop, so the fixed rows become trunk roads of the grid. Streets stop at the
river except at its bridges and tunnels.
"""

import math

import geography as geo
from fixed_data import FIXED_ROWS

# Texts that only the stops planned for them may contain: the queries and the transfer
# figures the network has to satisfy are counted over these.
RESERVED_TEXTS = ["天河", "夜", "岗顶", "师大暨大", "爱群大厦", "南方大厦", "六榕路", "新市总站",
                  "黄村总站", "外贸大学总站", "广州火车站", "永泰新村", "龙归永兴村", "荷塘北", "龙归路口",
                  "汾水", "茶漖北", "花地湾", "芳村客运站", "芳村合兴苑", "芳村隧道口", "六二三路",
                  "芳村花园小区总站", "保利花园", "凤凰新村", "天寿路", "林和", "体育中心东门", "时代广场",
                  "天润路", "龙口西", ">", "."]

STOP_TEMPLATES = [
    ("{r}", 3.0, "any"), ("{r}村", 2.0, "any"), ("{r}村", 3.0, "out"), ("{r}东", 0.8, "any"),
    ("{r}西", 0.8, "any"), ("{r}南", 0.6, "any"), ("{r}北", 0.6, "any"),
    ("{r}市场", 1.2, "any"), ("{r}小学", 1.2, "any"), ("{r}中学", 1.2, "any"),
    ("{r}花园", 1.3, "any"), ("{r}新村", 1.5, "any"), ("{r}医院", 1.2, "any"),
    ("{r}公园", 0.4, "any"), ("{r}广场", 0.6, "in"), ("{r}大厦", 0.6, "in"), ("{r}桥", 0.9, "any"),
    ("{r}牌坊", 0.6, "any"), ("{r}工业区", 0.8, "out"), ("{r}派出所", 0.4, "any"),
    ("{r}街", 0.5, "in"), ("{r}墟", 0.8, "out"), ("{r}邮局", 0.3, "any"), ("{r}电影院", 0.3, "in"),
    ("{r}体育馆", 0.2, "in"), ("{r}商场", 0.3, "in"), ("{r}酒店", 0.3, "any"), ("{r}宾馆", 0.3, "in"),
    ("{r}幼儿园", 0.3, "any"), ("{r}卫生院", 0.4, "out"), ("{r}村委", 0.5, "out"),
    ("{r}小区", 0.6, "in"), ("{r}苑", 0.5, "any"), ("{r}山庄", 0.4, "out"), ("{r}农场", 0.3, "out"),
    ("{r}林场", 0.2, "out"), ("{r}水厂", 0.2, "any"), ("{r}电厂", 0.15, "out"),
    ("{r}人民医院", 0.25, "any"), ("{r}中医院", 0.25, "any"), ("{r}大街", 0.3, "in"),
    ("{r}新街", 0.2, "in"), ("{r}路", 0.6, "any"), ("{r}村口", 0.6, "out"), ("{r}镇", 0.3, "out"),
    ("{r}镇政府", 0.2, "out"), ("{r}工业园", 0.4, "out"), ("{r}科技园", 0.2, "any"),
    ("{r}汽车站", 0.3, "out"), ("{r}加油站", 0.2, "out"), ("{r}百货", 0.2, "in"),
    ("{r}住宅区", 0.3, "any"), ("{r}新城", 0.3, "out"), ("{r}路中", 0.4, "any"),
    ("{r}街口", 0.4, "in"), ("{r}妇幼医院", 0.1, "any"), ("{r}新楼", 0.2, "in"),
]
RIVERSIDE_TEMPLATES = [("{r}码头", 3.0), ("{r}渡口", 1.0), ("{r}客运码头", 0.5)]
TERMINUS_TEMPLATES = [("{r}总站", 6.0), ("{r}公交场", 1.0), ("{r}公交总站", 1.0), ("{r}村总站", 1.0),
                      ("{r}客运站", 0.4), ("{r}新村总站", 0.4), ("{r}花园总站", 0.5)]
# Institutions a large city has, and the districts they may stand in (None: the centre).
INSTITUTIONS = {
    "省人民医院": None, "市第一人民医院": None, "市第八人民医院": None, "市第十二人民医院": None,
    "省妇幼保健院": None, "广州大学": ("白云南", "天河"), "美术学院": ("海珠西",),
    "星海音乐学院": ("越秀",), "体育学院": ("天河",), "农业大学": ("天河", "龙洞"),
    "外语学院": ("白云南",), "省中医院": None, "市儿童医院": None, "市胸科医院": ("天河东",),
    "荔湾区人民医院": ("荔湾",), "越秀区人民医院": ("越秀",), "海珠区人民医院": ("海珠西",),
    "白云区人民医院": ("白云南",), "黄埔区人民医院": ("黄埔",), "番禺区人民医院": ("番禺",),
    "芳村区人民医院": ("芳村",), "省图书馆": ("越秀",), "市少年宫": None, "工人文化宫": None,
    "省体育场": None, "烈士纪念碑": None, "市政府": ("越秀",), "省政府": ("越秀",),
    "博物馆": None, "科技馆": None, "海关": None, "长途汽车站": None, "肿瘤医院": None,
    "口腔医院": None, "眼科医院": None, "解放军医院": None, "工人医院": None, "铁路医院": None,
    "精神病院": ("白云南", "芳村"), "黄埔军校": ("黄埔",), "造船厂": ("黄埔", "芳村"),
    "钢铁厂": ("黄埔",), "化肥厂": ("黄埔", "石井"), "水泥厂": ("石井",),
}
INNER_DISTRICTS = {"荔湾", "越秀", "天河", "海珠西"}
TERMINI_PER_DISTRICT = {"荔湾": 4, "越秀": 5, "天河": 8, "天河东": 7, "黄埔": 11, "龙洞": 6,
                        "白云南": 9, "白云北": 13, "石井": 7, "芳村": 6, "海珠西": 8, "海珠东": 8,
                        "番禺": 11}


class Node:
    __slots__ = ("id", "name", "x", "y", "district", "region", "fixed", "roads", "terminus",
                 "crossing", "weight")

    def __init__(self, nid, x, y, fixed):
        self.id = nid
        self.name = None
        self.x = x
        self.y = y
        self.district = geo.district_of(x, y)
        self.region = geo.region(x, y)
        self.fixed = fixed
        self.roads = []
        self.terminus = False
        self.crossing = False
        self.weight = 1.0


class City:
    def __init__(self):
        self.nodes = []
        self.by_name = {}
        self.adj = []  # per node: {neighbour id: cost factor}
        self._buckets = {}

    # -- construction helpers -------------------------------------------------------------
    def add_node(self, x, y, fixed=False, name=None):
        node = Node(len(self.nodes), x, y, fixed)
        self.nodes.append(node)
        self.adj.append({})
        self._buckets.setdefault((int(math.floor(x)), int(math.floor(y))), []).append(node.id)
        if name is not None:
            self.set_name(node, name)
        return node

    def set_name(self, node, name):
        if node.name is not None:
            del self.by_name[node.name]
        assert name not in self.by_name, name
        node.name = name
        self.by_name[name] = node.id

    def add_edge(self, a, b, factor):
        if a == b:
            return
        old = self.adj[a].get(b)
        if old is None or factor < old:
            self.adj[a][b] = factor
            self.adj[b][a] = factor

    def nearby(self, x, y, radius):
        """Ids of nodes within radius of (x, y), nearest first."""
        found = []
        r = int(math.ceil(radius))
        bx, by = int(math.floor(x)), int(math.floor(y))
        for i in range(bx - r, bx + r + 1):
            for j in range(by - r, by + r + 1):
                for nid in self._buckets.get((i, j), ()):
                    n = self.nodes[nid]
                    d = math.hypot(n.x - x, n.y - y)
                    if d <= radius:
                        found.append((d, nid))
        found.sort()
        return [nid for _, nid in found]

    def dist(self, a, b):
        na, nb = self.nodes[a], self.nodes[b]
        return math.hypot(na.x - nb.x, na.y - nb.y)

    def crossing_allowed(self, a, b):
        na, nb = self.nodes[a], self.nodes[b]
        if na.region == nb.region:
            return True
        mx, my = (na.x + nb.x) / 2, (na.y + nb.y) / 2
        return geo.near_crossing(mx, my, 0.9)


def _fixed_edges(city):
    for row in FIXED_ROWS.values():
        stops = [geo.ALIASES.get(s, s) if s != "夜" else None for s in row.split(">")[1:-1]]
        for a, b in zip(stops, stops[1:]):
            if a is None or b is None:
                continue
            if city.dist(city.by_name[a], city.by_name[b]) < 2.5:
                city.add_edge(city.by_name[a], city.by_name[b], 0.8)


def _grid(city, district, rng):
    name, reg, (x0, x1, y0, y1), d, k, _roots = district
    s = d * (k + 1)
    theta = rng.uniform(-0.14, 0.14)
    ct, st = math.cos(theta), math.sin(theta)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    half = math.hypot(x1 - x0, y1 - y0) / 2
    n = int(half / s) + 2

    def place(u, v):
        return cx + u * ct - v * st, cy + u * st + v * ct

    crossings = {}
    for i in range(-n, n + 1):
        for j in range(-n, n + 1):
            jx, jy = rng.uniform(-0.12, 0.12) * s, rng.uniform(-0.12, 0.12) * s
            crossings[(i, j)] = place(i * s + jx, j * s + jy)

    def accept(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return None
        if geo.region(x, y) != reg or geo.in_blocking_park(x, y):
            return None
        if geo.river_distance(x, y) < 0.22:
            return None
        near = city.nearby(x, y, 0.6 * d)
        if near:
            return near[0]
        return city.add_node(x, y).id

    slot = {}
    for key in sorted(crossings):
        slot[("c",) + key] = accept(*crossings[key])
        if slot[("c",) + key] is not None:
            node = city.nodes[slot[("c",) + key]]
            if not node.fixed:
                node.crossing = True
    lines = []
    for horizontal in (True, False):
        for a in range(-n, n + 1):
            chain = []
            for b in range(-n, n + 1):
                key = (b, a) if horizontal else (a, b)
                chain.append(slot[("c",) + key])
                if b == n:
                    break
                nxt = (b + 1, a) if horizontal else (a, b + 1)
                p, q = crossings[key], crossings[nxt]
                for m in range(1, k + 1):
                    t = m / (k + 1)
                    x = p[0] + (q[0] - p[0]) * t + rng.uniform(-0.05, 0.05) * s
                    y = p[1] + (q[1] - p[1]) * t + rng.uniform(-0.05, 0.05) * s
                    chain.append(accept(x, y))
            lines.append((horizontal, a, chain))
    for horizontal, a, chain in lines:
        factor = 0.85 if a % 3 == 0 else 1.0
        run = []
        for nid in chain + [None]:
            if nid is None:
                if len(run) >= 2:
                    _road(city, district, horizontal, a, run)
                run = []
                continue
            if run and run[-1] == nid:
                continue
            if run and city.crossing_allowed(run[-1], nid) and city.dist(run[-1], nid) < 2.2 * d:
                city.add_edge(run[-1], nid, factor)
                run.append(nid)
            else:
                if len(run) >= 2:
                    _road(city, district, horizontal, a, run)
                run = [nid]


_ROAD_RUNS = []


def _road(city, district, horizontal, index, run):
    _ROAD_RUNS.append((district[0], horizontal, index, list(run)))


def _auto_connect(city, ids, radius, count, factor):
    for nid in ids:
        node = city.nodes[nid]
        added = 0
        for other in city.nearby(node.x, node.y, radius):
            if other == nid or other in city.adj[nid]:
                continue
            if city.nodes[other].name in NO_AUTO or node.name in NO_AUTO:
                continue
            if not city.crossing_allowed(nid, other):
                continue
            city.add_edge(nid, other, factor)
            added += 1
            if added >= count:
                break


# Stops joined only to what they are explicitly joined to.
NO_AUTO = {"天河北路", "夜", "广州火车站总站\u3000"}
TIANHE_NORTH_ROAD_NEIGHBOURS = ["天寿路", "林和中路", "天河东路", "体育中心东门", "时代广场", "天润路",
                                "天河路口", "龙口西", "林和西路"]


TERMINUS_ROADS = [("外贸大学总站", "龙洞"), ("外贸大学总站", "树木公园"),
                  ("黄村总站", "羊城花园（黄村）"), ("黄村总站", "株村")]


def _components(city, usable):
    seen = {}
    comps = []
    for start in usable:
        if start in seen:
            continue
        comp = [start]
        seen[start] = len(comps)
        stack = [start]
        while stack:
            a = stack.pop()
            for b in city.adj[a]:
                if b in usable and b not in seen:
                    seen[b] = len(comps)
                    comp.append(b)
                    stack.append(b)
        comps.append(comp)
    return comps


def build_city(rng):
    city = City()
    _ROAD_RUNS.clear()
    for name, (x, y) in geo.FIXED_PLACES.items():
        city.add_node(x, y, fixed=True, name=name)
    for alias in geo.ALIASES:
        twin = city.nodes[city.by_name[geo.ALIASES[alias]]]
        city.add_node(twin.x, twin.y, fixed=True, name=alias)
    _fixed_edges(city)
    for nb in TIANHE_NORTH_ROAD_NEIGHBOURS:
        city.add_edge(city.by_name["天河北路"], city.by_name[nb], 0.9)
    # The termini only the last lines reach stand on roads the given lines run on, so that
    # those lines can always get there over stops met before.
    for a, b in TERMINUS_ROADS:
        city.add_edge(city.by_name[a], city.by_name[b], 1.0)
    fixed_ids = [n.id for n in city.nodes if n.name not in NO_AUTO]
    for district in geo.DISTRICTS:
        _grid(city, district, rng)
    _auto_connect(city, fixed_ids, 1.0, 3, 1.1)
    # Grid stops left with a single street get one more, so lines can pass through them.
    grid_ids = [n.id for n in city.nodes if not n.fixed]
    loose = [nid for nid in grid_ids if len(city.adj[nid]) <= 1]
    _auto_connect(city, loose, 1.3, 1, 1.15)
    # Join the pieces the river and the parks cut off to the main network.
    usable = [n.id for n in city.nodes if n.name not in NO_AUTO]
    usable_set = set(usable)
    for _ in range(6):
        comps = sorted(_components(city, usable_set), key=len, reverse=True)
        if len(comps) == 1:
            break
        main = set(comps[0])
        for comp in comps[1:]:
            best = None
            for nid in comp:
                node = city.nodes[nid]
                for other in city.nearby(node.x, node.y, 2.5):
                    if other in main and city.crossing_allowed(nid, other):
                        d = city.dist(nid, other)
                        if best is None or d < best[0]:
                            best = (d, nid, other)
                        break
            if best is not None:
                city.add_edge(best[1], best[2], 1.2)
    comps = sorted(_components(city, usable_set), key=len, reverse=True)
    main = set(comps[0])
    for comp in comps[1:]:
        for nid in comp:  # unreachable scraps are dropped
            for other in list(city.adj[nid]):
                del city.adj[other][nid]
            city.adj[nid].clear()
    city.main = main
    # The second stop of a name stands on its own, off the street network, so that only the
    # given rows that name it there ever pass it.
    city.line_stops = {}
    for (name, row), (x, y) in geo.LINE_PLACES.items():
        node = city.add_node(x, y, fixed=True)
        node.name = name
        city.line_stops[(row, name)] = node.id
    return city
