// SPDX-License-Identifier: GPL-3.0-or-later
// Every figure the built-in network is known by, checked on the compiled-in data after the
// start-up load. The query figures are computed here with plain substring searches over the
// stop sequences, the way the queries search, without the query layer.

#include "data/builtin_network.h"
#include "data/network.h"
#include "tests/data/loaded_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace kavento::data {
namespace {

// The line names of the table, in load order, separated by single spaces.
constexpr std::u16string_view kLineNames =
    u"1 2 2夜 3 3夜 4 4夜 5 6 7 7夜 8 9 9夜 10 12 13 14 14夜 15 "
    u"15夜 16 16夜 17 18 19 19夜 20 21 22 23 24 25 27 28 29 30 30夜 31 31 "
    u"32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 50 51 52 53 54 "
    u"55 56 57 58 59 60 61 62 63 64 65 66 69 70 71 72 74 75 76 78 "
    u"79 80 81 82 83 84路A 84路辅 84 85 86 87 88 89 101 102 103 104 105 106 107 "
    u"108 109 110 111 112 113 114 121 122 123 124 125 126 127 128 129 130 131 132 133 "
    u"134 136 137 138 139 140 175 176 177 178 179 180 181 182 183 184 185 186 187 188 "
    u"189 190 191 192 193 194 195 196 197 198 199 201 202 203 204 205 206 207 208 209 "
    u"210 211 212 213 214 215 217 218 219 220 221 222 223 224 225 226 227 228 229 230 "
    u"231 232 233 234 235 236 237 238 239 240 241 242 243 244 245 246 247 248 250 251 "
    u"252 253 254 256 257 259 260 261 262 263 264 265 266 268 269 270 271 272 273 274 "
    u"275短 275长 276A 276 277 278 280 281 282 283 284 285 286 287 288 289 290 291 292 293 "
    u"296 297 298 299 501 502 503 504 505 506 507 508 509 510 511 512 513 514 515 516 "
    u"517 518 519 521 522 523A 523 524 527 528A 528 529 530 534 535 538 539 540 541 542 "
    u"543 544 545 546 547 548 549 550 551 552 555 556 560 561 803 804 805 806 807 808 "
    u"810 811 812 813 823 825 826 827 828 829 830 833 862A 862B 864 882 883 886 891 旅游1线 "
    u"旅游2线";

// Rows given verbatim, by line index.
const std::pair<int, std::u16string_view> kFixedRows[] = {
    {1, u"1>芳村花园小区总站>芳村客运站>汾水口（浣花路）>汾水>"
        u"茶漖北>芳村合兴苑>花地湾>芳村隧道口>六二三路>南方大厦>"
        u"爱群大厦>靖海路>南关>北京南>文德路>农讲所>大东门>"
        u"烈士陵园>中山医科大学>东山总站>"},
    {3, u"2夜>如意坊总站>市二医院（多宝路）>宝华路>第十甫>"
        u"杨巷（荔湾广场）>上九东>东升医院>人民中路>人民北路>"
        u"市总工会>中山纪念堂>正骨医院>越秀桥>东风大酒店>执信路>"
        u"羊城晚报社>东峻广场>锦城花园>天河体育中心>"
        u"天河公交场总站>"},
    {40, u"31>夜>广州火车站总站>友谊剧院>流花公园（人民北路）>"
         u"人民北路>西门口>人民中路>上九东>大新路口>人民南路>"
         u"文化公园>洪德路>革新路口>梅园西>凤凰新村>沙园>"
         u"珠江医院>纸厂路>辛庄>门口岗总>"},
    {65, u"59>石溪总站>石溪>保利花园（南石头）>"
         u"保利花园（南石头）>纸厂路>珠江医院>沙园>凤凰新村>"
         u"梅园西>革新路口>洪德路>同福西路>市红会医院>市二宫>"
         u"江南大道北>海珠广场>大南路>文明路>省博物馆>东华西路>"
         u"东川路>白云路总站>"},
    {86, u"84路A>渔沙坦（生命科技学校）总站>"
         u"筲箕窝（广州师专.金钥匙学校）>楼阁村>凤凰联合公司>"
         u"华美英语学校>打石坳>龙洞林场>树木公园>龙洞>华南植物园>"
         u"三保墟>科学院>射击场>上元岗>天河客运站>银河园>"
         u"武警医院>燕塘企业>军体院>沙河大街>沙河顶>动物园总站>"},
    {118, u"131>赤岗总站>赤岗东>艺苑路>赤岗塔>新鸿花园>二沙东>"
          u"星海音乐厅（省中医二沙分院）>二沙西>大沙头>大沙头码头>"
          u"东堤>海珠广场（侨光西）>长堤>爱群大厦>文化公园>"
          u"同福西路>滨江西路>海幢码头>堑口码头>海珠桥脚>草芳围>"
          u"滨江路>石涌口>滨江东路>珠江泳场>中大北门>珠江广场>"
          u"广州大桥底>新鸿花园>赤岗塔>艺苑路>赤岗东>赤岗总站>"},
    {164, u"213>岑村教练场总站>岑村>苗圃>岑村桥>幼儿园>五山镇>"
          u"华工大总站>"},
    {243, u"298>广州火车东站总站（广州东站）>林和西路>天河北路>"
          u"天河东路>天河路口>岗顶>师大暨大>邮电学校>天府路>员村>"
          u"程介村>员村四横路>化工厂>珠江纸厂>车陂公交场>车陂路>"
          u"车陂路口>东圃镇>羊城花园（黄村）>株村>莲溪>塘口>"
          u"珠江村>大沙地>大沙地西>大沙地东>黄埔少年宫>果子厂>"
          u"文冲>红山>双岗>冶炼厂>庙西>隔墙>下元>开发区路口>"
          u"市政路>青年路口>创业路>普辉村>创业园>新港码头>"
          u"员工大厦>经济开发区（穗港码头）总站>"},
    {266, u"523A>雅瑶镇总站>镇医院>雅瑶镇政府>东雅图酒店>"
          u"国光电器厂>东镜>郭塘路口>双岗>水沥>塘贝>泉溪>戒毒所>"
          u"江村路口>江村圩>省建筑技工学校>石马>平沙路口>大塱>"
          u"夏茅>兵房>联和>黄石路口>修理三厂>三元里大道口>新市>"
          u"机场北门>机场生活区>边检站>中医学院>市客运站总站>"},
    {288, u"550>员村（绢麻厂）总站>生活区>员村二横路>员村>"
          u"员村山顶>华侨医院（谭村）>国防大厦>石牌村>冼村>天河>"
          u"锦城花园>东峻广场>羊城晚报社>执信中学>区庄>"
          u"白云宾馆（花园酒店）>小北路>电视塔>越秀公园北门>"
          u"广州火车站总站\u3000>"},
};

// Splits a stop sequence at each kStopSeparator. A piece is kept only when a separator ends it, so
// text after the last separator is dropped: with the separator written >, "a>b>" yields a and b.
// The views point into seq and last only as long as the text they view.
std::vector<std::u16string_view> stopsOf(std::u16string_view seq) {
    std::vector<std::u16string_view> stops;
    std::size_t prev = 0;
    for (std::size_t p = 0; p < seq.size(); ++p) {
        if (seq[p] == kStopSeparator) {
            stops.push_back(seq.substr(prev, p - prev));
            prev = p + 1;
        }
    }
    return stops;
}

// A plain substring search, so a shorter name matches inside a longer one: 天河城 is found in 天河城广场.
bool contains(std::u16string_view haystack, std::u16string_view needle) {
    return haystack.find(needle) != std::u16string_view::npos;
}

// Every helper is static because the Figure measures are captureless lambdas, which can reach the
// shared table only through the fixture's static accessors.
class NetworkFigures : public test::LoadedNetwork {
protected:
    // Lines are indexed from 1 in linestops and linename, which is why every loop here runs
    // 1..kLineCount.
    static std::u16string_view seq(int i) { return table().linestops[i]; }

    // Lines 1..321 whose stop sequence contains the text.
    static std::vector<int> linesWith(std::u16string_view text) {
        // The result comes out in ascending line index, so the first destination line found in the
        // transfer test is the lowest-numbered one.
        std::vector<int> lines;
        for (int i = 1; i <= kLineCount; ++i) {
            if (contains(seq(i), text)) {
                lines.push_back(i);
            }
        }
        return lines;
    }

    // The distinct stop names of rows 1..upto in order of first appearance.
    static std::vector<std::u16string_view> firstAppearance(int upto) {
        // The set compares views by their characters, so a name that recurs across rows is kept
        // once, at its earliest row and position. The views borrow the table's storage, which
        // exists for the whole suite.
        std::vector<std::u16string_view> order;
        std::set<std::u16string_view> seen;
        for (int i = 1; i <= upto; ++i) {
            for (const auto stop : stopsOf(seq(i))) {
                // insert reports true only for a name not seen before.
                if (seen.insert(stop).second) {
                    order.push_back(stop);
                }
            }
        }
        return order;
    }
};

// measure is a plain function pointer, so every figure's lambda must capture nothing.
struct Figure {
    const char* what;
    long expected;
    long (*measure)();
};

// Works on the raw compiled-in rows rather than the loaded sequences. Row i-1 belongs to line i,
// and everything up to the first > is cut off so the line name at the head of the row can never
// match. Each line adds at most one, however often the text occurs in it.
long countLines(std::u16string_view text) {
    long n = 0;
    for (int i = 1; i <= kLineCount; ++i) {
        n += contains(builtinRouteRows()[i - 1].substr(builtinRouteRows()[i - 1].find(u'>') + 1),
                      text);
    }
    return n;
}

// Each figure is measured on its own and reported under its label.
TEST_F(NetworkFigures, CountsAndSizes) {
    const Figure figures[] = {
        {"stops over all rows", 6872,
         [] {
             long n = 0;
             for (int i = 1; i <= kLineCount; ++i) {
                 n += stopCount(seq(i));
             }
             return n;
         }},
        {"stops of the shortest line", 7,
         [] {
             // 1000 is only a starting bound above any line's stop count, which tops out at 44
             // here.
             long n = 1000;
             for (int i = 1; i <= kLineCount; ++i) {
                 n = std::min<long>(n, stopCount(seq(i)));
             }
             return n;
         }},
        {"lines of 7 stops or fewer", 1,
         [] {
             long n = 0;
             for (int i = 1; i <= kLineCount; ++i) {
                 // The comparison adds 1 or 0.
                 n += stopCount(seq(i)) <= 7;
             }
             return n;
         }},
        {"stops of line 164", 7, [] { return long{stopCount(seq(164))}; }},
        {"stops of the longest line", 44,
         [] {
             long n = 0;
             for (int i = 1; i <= kLineCount; ++i) {
                 n = std::max<long>(n, stopCount(seq(i)));
             }
             return n;
         }},
        {"lines of 44 stops or more", 1,
         [] {
             long n = 0;
             for (int i = 1; i <= kLineCount; ++i) {
                 n += stopCount(seq(i)) >= 44;
             }
             return n;
         }},
        {"stops of line 243", 44, [] { return long{stopCount(seq(243))}; }},
        {"characters of the longest route row", 253,
         [] {
             std::size_t n = 0;
             for (const auto row : builtinRouteRows()) {
                 n = std::max(n, row.size());
             }
             return static_cast<long>(n);
         }},
        {"characters of the longest stop name", 15,
         [] {
             std::size_t n = 0;
             for (int i = 1; i <= kLineCount; ++i) {
                 for (const auto stop : stopsOf(seq(i))) {
                     n = std::max(n, stop.size());
                 }
             }
             return static_cast<long>(n);
         }},
        {"distinct stop names in the rows", 1517,
         [] { return static_cast<long>(firstAppearance(kLineCount).size()); }},
        {"names in the stop list", 1514, [] { return static_cast<long>(table().stationCount()); }},
        {"stop-list names containing 天河", 16,
         [] {
             // This counts stop-list names, not lines, so it is far below the 92 lines that
             // contain 天河.
             return static_cast<long>(
                 std::count_if(table().stationlist.begin(), table().stationlist.end(),
                               [](const std::u16string& s) { return contains(s, u"天河"); }));
         }},
        {"lines containing 天河", 92, [] { return countLines(u"天河"); }},
        {"lines containing 天河南", 9, [] { return countLines(u"天河南"); }},
        {"lines containing 岗顶>师大暨大", 5, [] { return countLines(u"岗顶>师大暨大"); }},
        {"lines containing 天河北路", 20, [] { return countLines(u"天河北路"); }},
        {"lines containing 医院", 152, [] { return countLines(u"医院"); }},
        {"lines containing 新村", 120, [] { return countLines(u"新村"); }},
        {"times 804 names 永泰新村", 2,
         [] {
             const auto stops = stopsOf(seq(296));
             return static_cast<long>(std::count(stops.begin(), stops.end(), u"永泰新村"));
         }},
    };
    // EXPECT rather than ASSERT, so one wrong figure does not hide the rest.
    for (const auto& f : figures) {
        EXPECT_EQ(f.measure(), f.expected) << f.what;
    }
}

TEST_F(NetworkFigures, LineNamesInLoadOrder) {
    std::vector<std::u16string_view> expected;
    std::size_t start = 0;
    // The condition is <= so the final name, which no space follows, is still taken. For "1 2",
    // find gives the space at 1, then npos clamped to 3, giving "1" and "2"; start then becomes 4
    // and the loop ends. Names may repeat (31 appears twice), since only position is compared.
    while (start <= kLineNames.size()) {
        const std::size_t space = std::min(kLineNames.find(u' ', start), kLineNames.size());
        expected.push_back(kLineNames.substr(start, space - start));
        start = space + 1;
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kLineCount));
    for (int i = 1; i <= kLineCount; ++i) {
        EXPECT_EQ(table().linename[i], expected[i - 1]) << "line " << i;
    }
}

TEST_F(NetworkFigures, GivenRowsCharacterForCharacter) {
    for (const auto& [index, row] : kFixedRows) {
        // builtinRouteRows is indexed from 0, so line index k is row k-1. Rows are compared whole,
        // line name included.
        EXPECT_EQ(builtinRouteRows()[index - 1], row) << "row " << index;
    }
}

TEST_F(NetworkFigures, StopListIsComposedByFirstAppearance) {
    // The stop list is built only from rows 1..318, so it is compared with the first appearances
    // up to that row.
    const auto order = firstAppearance(318);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kStationCount));
    for (int k = 0; k < kStationCount; ++k) {
        ASSERT_EQ(table().stationlist[k], order[k]) << "stop-list index " << k;
    }
    // Indexes 120 and 1370 hold different names; the second ends in the ideographic space U+3000.
    const std::pair<int, std::u16string_view> fixed[] = {
        {0, u"芳村花园小区总站"},        {19, u"东山总站"},  {120, u"广州火车站总站"}, {381, u"夜"},
        {1370, u"广州火车站总站\u3000"}, {1513, u"新市总站"}};
    for (const auto& [k, name] : fixed) {
        EXPECT_EQ(table().stationlist[k], name) << "stop-list index " << k;
    }
    // 新市总站 is the last name row 318 brings; rows 319 to 321 bring only these three.
    const auto before318 = firstAppearance(317);
    const std::set<std::u16string_view> known(before318.begin(), before318.end());
    std::u16string_view lastNew;
    // lastNew is overwritten at each unseen stop, so after the loop it holds the last new name in
    // row order.
    for (const auto stop : stopsOf(seq(318))) {
        if (!known.contains(stop)) {
            lastNew = stop;
        }
    }
    EXPECT_EQ(lastNew, u"新市总站");
    const auto all = firstAppearance(kLineCount);
    // all holds 1517 names and kStationCount is 1514, so leftOut is the three names that rows 319
    // to 321 add.
    const std::vector<std::u16string_view> leftOut(all.begin() + kStationCount, all.end());
    EXPECT_EQ(leftOut, (std::vector<std::u16string_view>{u"黄村总站", u"外贸大学总站", u"六榕路"}));
    // Row 319 adds two names and row 320 one. With leftOut at three, row 321 adds none.
    EXPECT_EQ(firstAppearance(319).size(), static_cast<std::size_t>(kStationCount + 2));
    EXPECT_EQ(firstAppearance(320).size(), static_cast<std::size_t>(kStationCount + 3));
}

// True for the CJK Unified Ideographs block and Extension A. Fullwidth parentheses fall outside
// both ranges.
bool isIdeograph(char16_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

TEST_F(NetworkFigures, CharactersOfNames) {
    std::vector<std::u16string_view> withDot;
    std::vector<std::u16string_view> withSpace;
    for (const auto stop : firstAppearance(kLineCount)) {
        // A name is pushed once per matching character, so the one-element expectations below also
        // show each such name holds a single dot or space.
        for (const char16_t c : stop) {
            if (c == u'.') {
                withDot.push_back(stop);
            } else if (c == u'\u3000') {
                withSpace.push_back(stop);
            } else {
                // ASSERT ends the test at the first stray character and shows its code in hex.
                ASSERT_TRUE(isIdeograph(c) || c == u'（' || c == u'）')
                    << "stop name with character U+" << std::hex << static_cast<int>(c);
            }
        }
    }
    EXPECT_EQ(withDot, std::vector<std::u16string_view>{u"筲箕窝（广州师专.金钥匙学校）"});
    EXPECT_EQ(withSpace, std::vector<std::u16string_view>{u"广州火车站总站\u3000"});
    EXPECT_TRUE(contains(seq(86), u"筲箕窝（广州师专.金钥匙学校）"));
    EXPECT_TRUE(seq(288).ends_with(u"广州火车站总站\u3000>"));
    for (int i = 1; i <= kLineCount; ++i) {
        for (const char16_t c : table().linename[i]) {
            // Line names may also hold Latin A and B, as in 84路A and 862B.
            ASSERT_TRUE((c >= u'0' && c <= u'9') || isIdeograph(c) || c == u'A' || c == u'B')
                << "line " << i;
        }
    }
}

TEST_F(NetworkFigures, LoopsAndRepeatedStops) {
    for (const int loop : {118, 249, 268, 277}) {
        const auto stops = stopsOf(seq(loop));
        EXPECT_EQ(stops.front(), stops.back()) << "loop line " << loop;
    }
    const auto line524 = stopsOf(seq(268));
    EXPECT_EQ(table().linename[268], u"524");
    EXPECT_EQ(line524.front(), u"龙归永兴村总站");
    EXPECT_EQ(line524[1], u"荷塘北");
    EXPECT_EQ(line524[line524.size() - 2], u"龙归路口");
    EXPECT_EQ(table().linename[296], u"804");
    // Apart from the loop lines, 804 and 59 (which lists 保利花园（南石头） twice), no line
    // visits a stop twice; the loops other than 131 only come back to their first stop.
    std::vector<int> repeating;
    for (int i = 1; i <= kLineCount; ++i) {
        const auto stops = stopsOf(seq(i));
        const std::set<std::u16string_view> distinct(stops.begin(), stops.end());
        if (distinct.size() != stops.size()) {
            repeating.push_back(i);
        }
        if (i == 249 || i == 268 || i == 277) {
            // For the three loops other than 131, the set is exactly one smaller than the list, so
            // the only repeat is the closing stop.
            EXPECT_EQ(distinct.size() + 1, stops.size()) << "loop line " << i;
        }
    }
    EXPECT_EQ(repeating, (std::vector<int>{65, 118, 249, 268, 277, 296}));
    // Every raw row and every loaded sequence is distinct, even for the two lines named 31.
    std::set<std::u16string_view> rows(builtinRouteRows().begin(), builtinRouteRows().end());
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kLineCount));
    std::set<std::u16string_view> sequences;
    for (int i = 1; i <= kLineCount; ++i) {
        sequences.insert(seq(i));
    }
    EXPECT_EQ(sequences.size(), static_cast<std::size_t>(kLineCount));
}

TEST_F(NetworkFigures, StopsThroughGangdingToShidaJida) {
    std::set<std::u16string_view> names;
    // The search spans a stop boundary, so only lines where 岗顶 is directly followed by 师大暨大 count.
    for (const int i : linesWith(u"岗顶>师大暨大")) {
        names.insert(table().linename[i]);
    }
    EXPECT_TRUE(names.contains(u"18"));
    EXPECT_TRUE(names.contains(u"33"));
    EXPECT_TRUE(names.contains(u"298"));
}

// The stops next to a stop over the given lines, as the stop lookup collects them.
std::vector<std::u16string_view> neighbours(const Network& t, const std::vector<int>& lines,
                                            std::u16string_view name) {
    // Neighbours are collected without duplicates, in order of first offer.
    std::vector<std::u16string_view> found;
    auto offer = [&](std::u16string_view s) {
        if (std::find(found.begin(), found.end(), s) == found.end()) {
            found.push_back(s);
        }
    };
    for (const int i : lines) {
        const auto stops = stopsOf(t.linestops[i]);
        const std::size_t n = stops.size();
        // A first stop has only a following neighbour and a last stop only a preceding one. The n
        // > 1 guard keeps a one-stop line from reading past its end.
        if (n > 1 && stops.front() == name) {
            offer(stops[1]);
        }
        if (n > 1 && stops.back() == name) {
            offer(stops[n - 2]);
        }
        // Written as j + 1 < n so an empty list cannot underflow n - 1.
        for (std::size_t j = 1; j + 1 < n; ++j) {
            // Stops are compared whole here, unlike the substring search in linesWith.
            if (stops[j] == name) {
                offer(stops[j - 1]);
                offer(stops[j + 1]);
            }
        }
    }
    return found;
}

TEST_F(NetworkFigures, NeighboursOfTianheNorthRoad) {
    const auto lines = linesWith(u"天河北路");
    EXPECT_EQ(neighbours(table(), lines, u"天河北路"),
              (std::vector<std::u16string_view>{u"天寿路", u"林和中路", u"天河东路",
                                                u"体育中心东门", u"时代广场", u"天润路",
                                                u"天河路口", u"龙口西", u"林和西路"}));
    // 天河北 occurs in these lines only as part of longer names, so the whole-name comparison finds
    // no neighbours.
    EXPECT_TRUE(neighbours(table(), lines, u"天河北").empty());
    const auto names = firstAppearance(kLineCount);
    EXPECT_NE(std::find(names.begin(), names.end(), u"天河北公交总站"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"天河北"), names.end());
    // Lines that pass 天河城广场 without a stop called 天河城.
    bool onlySquare = false;
    for (const int i : linesWith(u"天河城")) {
        const auto stops = stopsOf(seq(i));
        // Becomes true once any line holds 天河城 only inside a longer name.
        onlySquare |= std::find(stops.begin(), stops.end(), u"天河城") == stops.end();
    }
    EXPECT_TRUE(onlySquare);
}

// Position (from 1) of the last stop whose name contains the text, 0 if none.
int lastPosition(std::u16string_view seq, std::u16string_view text) {
    // Positions count from 1. Later matches overwrite earlier ones, so the last match wins.
    int found = 0;
    int p = 0;
    for (const auto stop : stopsOf(seq)) {
        ++p;
        if (contains(stop, text)) {
            found = p;
        }
    }
    return found;
}

TEST_F(NetworkFigures, TransferFromNanfangDashaToTianhecheng) {
    const std::u16string_view start = u"南方大厦";
    const std::u16string_view dest = u"天河城";
    for (int i = 1; i <= kLineCount; ++i) {
        // No single line holds both names, so the trip needs a transfer.
        ASSERT_FALSE(contains(seq(i), start) && contains(seq(i), dest)) << "direct line " << i;
    }
    const auto first = linesWith(start);
    const auto second = linesWith(dest);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.front(), 1);
    // The first stop of line 1 that lies on a destination line, and the first such line.
    std::tuple<int, int, int, std::u16string_view> record{0, 0, 0, u""};
    bool found = false;
    for (const auto stop : stopsOf(seq(1))) {
        for (const int b : second) {
            if (contains(seq(b), stop)) {
                // These are the stops ridden on both legs. With the positions checked below, |10 -
                // 11| + |4 - 16| = 1 + 12 = 13.
                const int ridden =
                    std::abs(lastPosition(seq(1), start) - lastPosition(seq(1), stop)) +
                    std::abs(lastPosition(seq(b), dest) - lastPosition(seq(b), stop));
                record = {ridden, 1, b, stop};
                found = true;
                break;
            }
        }
        if (found) {
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(record, std::make_tuple(13, 1, 225, std::u16string_view(u"爱群大厦")));
    EXPECT_EQ(table().linename[225], u"277");
    EXPECT_EQ(lastPosition(seq(1), start), 10);
    EXPECT_EQ(lastPosition(seq(1), u"爱群大厦"), 11);
    EXPECT_EQ(lastPosition(seq(225), u"爱群大厦"), 16);
    EXPECT_EQ(lastPosition(seq(225), dest), 4);
    // The destination matched inside 天河城广场, the fourth stop, which is why lastPosition gives 4.
    EXPECT_EQ(stopsOf(seq(225))[3], u"天河城广场");
}

} // namespace
} // namespace kavento::data
