# SPDX-License-Identifier: GPL-3.0-or-later
"""Names for the streets and the stops of the grid, built the way the city names its stops:
after the place (a village, an estate, a market, a school, a hospital, a pier), after the road
("车陂路"), after the crossing ("青年路口"), or as a terminus ("石溪总站")."""

import math

import city as citymod
import geography as geo

HUB_WEIGHTS = {
    "广州火车站总站": 6.0, "广州火车东站总站（广州东站）": 3.0, "天河公交场总站": 3.5, "东山总站": 3.0,
    "动物园总站": 3.0, "市客运站总站": 2.5, "如意坊总站": 2.0, "芳村花园小区总站": 2.0,
    "白云路总站": 2.0, "赤岗总站": 2.0, "石溪总站": 1.5, "员村（绢麻厂）总站": 1.5,
    "天河北公交总站": 2.0, "华工大总站": 1.5, "岑村教练场总站": 1.0,
    "渔沙坦（生命科技学校）总站": 1.0, "经济开发区（穗港码头）总站": 1.5, "雅瑶镇总站": 1.0,
    "门口岗总": 1.5, "龙归永兴村总站": 1.0, "车陂公交场": 1.5,
}
# Termini that exist but that only the lines planned for them may use.
HELD_BACK = {"新市总站", "黄村总站", "外贸大学总站"}

ARTERIAL_SUFFIXES = ["大道", "大道", "路", "路"]
STREET_SUFFIXES = ["路", "路", "路", "路", "街", "大街", "一路", "二路", "横路", "直街"]
EW_PARTS = {2: ["西", "东"], 3: ["西", "中", "东"]}
NS_PARTS = {2: ["北", "南"], 3: ["北", "中", "南"]}


# Share of stops (other than crossings and termini) named with the road they stand on.
QUALIFIED = 0.35


def _ok_qualifier(name):
    return not any(t in name for t in citymod.RESERVED_TEXTS)


def _ok(city, name):
    if name in city.by_name or len(name) > 12:
        return False
    return not any(t in name for t in citymod.RESERVED_TEXTS)


class Namer:
    def __init__(self, city, rng):
        self.city = city
        self.rng = rng
        self.roots = {}  # district -> [(root, x, y)]
        for d in geo.DISTRICTS:
            name, reg, (x0, x1, y0, y1) = d[0], d[1], d[2]
            placed = []
            for root in d[5].split():
                for _ in range(60):
                    x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
                    if geo.region(x, y) == reg and not geo.in_blocking_park(x, y):
                        break
                placed.append((root, x, y))
            self.roots[name] = placed
        self.road_of = {}  # node id -> [road names]
        self.used_roads = set()

    def nearest_roots(self, node, count=3):
        pool = self.roots.get(node.district) or []
        ranked = sorted(pool, key=lambda r: math.hypot(r[1] - node.x, r[2] - node.y))
        return [r[0] for r in ranked[:count]]

    # -- streets ----------------------------------------------------------------------------
    def name_roads(self):
        rng = self.rng
        by_district = {}
        for run in citymod._ROAD_RUNS:
            by_district.setdefault(run[0], []).append(run)
        for district, runs in by_district.items():
            roots = [r[0] for r in self.roots[district]]
            rng.shuffle(roots)
            free = list(roots)
            for _, horizontal, index, ids in runs:
                if len(ids) < 3:
                    continue
                mid = self.city.nodes[ids[len(ids) // 2]]
                if free:
                    near = self.nearest_roots(mid, 6)
                    pick = next((r for r in near if r in free), free[0])
                    free.remove(pick)
                else:
                    pick = rng.choice(roots)
                suffix = rng.choice(ARTERIAL_SUFFIXES if index % 3 == 0 else STREET_SUFFIXES)
                parts = 1 if len(ids) < 9 else (2 if len(ids) < 16 else 3)
                if parts > 1 and suffix in ("路", "大道"):
                    # A long road is named by its sections: 中山东路, 黄埔大道西.
                    words = (EW_PARTS if horizontal else NS_PARTS)[parts]
                    size = math.ceil(len(ids) / parts)
                    for p in range(parts):
                        if suffix == "路":
                            road = pick + words[p] + "路"
                        else:
                            road = pick + "大道" + words[p]
                        self._assign_road(road, ids[p * size:(p + 1) * size])
                else:
                    self._assign_road(pick + suffix, ids)

    def _assign_road(self, road, ids):
        if road in self.used_roads:
            return
        self.used_roads.add(road)
        for nid in ids:
            self.road_of.setdefault(nid, []).append(road)

    # -- termini ----------------------------------------------------------------------------
    def choose_termini(self):
        city, rng = self.city, self.rng
        for node in city.nodes:
            if node.fixed and node.name and ("总站" in node.name or node.name in HUB_WEIGHTS):
                node.terminus = True
                node.weight = HUB_WEIGHTS.get(node.name, 1.0)
        for d in geo.DISTRICTS:
            name = d[0]
            want = citymod.TERMINI_PER_DISTRICT[name]
            spacing = 1.6 if name in citymod.INNER_DISTRICTS else 2.6
            pool = [n for n in city.nodes if n.district == name and not n.fixed and n.id in city.main]
            ends = [n for n in pool if len(city.adj[n.id]) <= 2]
            rest = [n for n in pool if len(city.adj[n.id]) > 2]
            rng.shuffle(ends)
            rng.shuffle(rest)
            chosen = 0
            termini = [n for n in city.nodes if n.terminus]
            for n in ends + rest:
                if chosen >= want:
                    break
                if any(math.hypot(n.x - t.x, n.y - t.y) < spacing for t in termini):
                    continue
                n.terminus = True
                n.weight = 1.5 if name in citymod.INNER_DISTRICTS else 1.0
                termini.append(n)
                chosen += 1

    # -- stops ------------------------------------------------------------------------------
    def name_stops(self):
        city, rng = self.city, self.rng
        pending = [n for n in city.nodes if n.name is None and n.id in city.main]
        # Institutions first, on stops that carry no crossing, in their districts.
        plain = [n for n in pending if not n.crossing and not n.terminus]
        rng.shuffle(plain)
        for inst, districts in citymod.INSTITUTIONS.items():
            where = districts or citymod.INNER_DISTRICTS
            for node in plain:
                if node.name is None and node.district in where and _ok(city, inst):
                    city.set_name(node, inst)
                    break
        # Every longer road has a stop named after it, somewhere along its middle.
        on_road = {}
        for nid, roads in self.road_of.items():
            for road in roads:
                on_road.setdefault(road, []).append(nid)
        for road in sorted(on_road):
            ids = [i for i in on_road[road] if city.nodes[i].name is None
                   and not city.nodes[i].crossing and not city.nodes[i].terminus]
            if len(on_road[road]) >= 4 and ids and _ok(city, road):
                city.set_name(city.nodes[ids[len(ids) // 2]], road)
        road_stops = [n for n in city.nodes if n.name and n.name.endswith("路") and n.fixed
                      and _ok_qualifier(n.name)]
        used_crossing_roads = set()
        for node in pending:
            if node.name is not None:
                continue
            name = None
            if node.terminus:
                name = self._pick(node, citymod.TERMINUS_TEMPLATES)
            if name is None:
                name = self._bridge_name(node)
            if name is None and node.crossing and rng.random() < 0.65:
                roads = list(self.road_of.get(node.id, []))
                rng.shuffle(roads)
                for road in roads:
                    if road in used_crossing_roads or road[-1] in "东西南北中":
                        continue
                    cand = road + "口"
                    if _ok(city, cand):
                        name = cand
                        used_crossing_roads.add(road)
                        break
            if name is None and not node.crossing and rng.random() < 0.18:
                for road in self.road_of.get(node.id, []):
                    if _ok(city, road):
                        name = road
                        break
            if name is None and geo.river_distance(node.x, node.y) < 0.6 and rng.random() < 0.6:
                name = self._pick(node, citymod.RIVERSIDE_TEMPLATES)
            if name is None:
                where = "in" if node.district in citymod.INNER_DISTRICTS else "out"
                templates = [(t, w) for t, w, area in citymod.STOP_TEMPLATES if area in ("any", where)]
                name = self._pick(node, templates)
            if name is None:
                name = self._fallback(node)
            if not node.crossing and not node.terminus and rng.random() < QUALIFIED:
                name = self._qualified(node, name, road_stops) or name
            city.set_name(node, name)

    def _qualified(self, node, name, road_stops):
        """The stop named with the road it stands on, as in "流花公园（人民北路）"."""
        quals = [r for r in self.road_of.get(node.id, []) if r in self.city.by_name]
        near = [n.name for n in road_stops if math.hypot(n.x - node.x, n.y - node.y) < 0.8]
        for q in near + quals:
            cand = name + "（" + q + "）"
            if len(cand) <= 14 and _ok(self.city, cand) and q not in name:
                return cand
        return None

    def _bridge_name(self, node):
        for bridge, bx, by in geo.CROSSINGS:
            if math.hypot(node.x - bx, node.y - by) < 0.45:
                suffixes = ("口", "出口") if bridge.endswith("隧道") else ("脚", "底", "南", "北", "头")
                for suffix in suffixes:
                    if _ok(self.city, bridge + suffix):
                        return bridge + suffix
        return None

    def _pick(self, node, templates):
        rng = self.rng
        roots = self.nearest_roots(node, 3)
        for _ in range(12):
            root = roots[min(int(rng.expovariate(1.3)), len(roots) - 1)]
            total = sum(w for _, w in templates)
            r = rng.uniform(0, total)
            for template, w in templates:
                r -= w
                if r <= 0:
                    break
            if root[-1] == template[3:4] or (root[-1] in "村镇" and template[3:4] in "村镇"):
                continue  # no 南村村
            cand = template.format(r=root)
            if _ok(self.city, cand):
                return cand
        return None

    def _fallback(self, node):
        for root in self.nearest_roots(node, 8):
            for template in ("{r}村", "{r}东", "{r}西", "{r}南", "{r}北", "{r}路口", "{r}新街",
                             "{r}一巷", "{r}二巷", "{r}三巷", "{r}上村", "{r}下村", "{r}围", "{r}坊"):
                cand = template.format(r=root)
                if _ok(self.city, cand):
                    return cand
        raise RuntimeError("no name left for a stop near %.1f,%.1f" % (node.x, node.y))


def name_city(city, rng):
    namer = Namer(city, rng)
    namer.name_roads()
    namer.choose_termini()
    namer.name_stops()
    return namer
