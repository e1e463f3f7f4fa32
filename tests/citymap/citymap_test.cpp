// SPDX-License-Identifier: GPL-3.0-or-later
// The map of a loaded network: stops are placed by their coordinates, stops without any are
// left off, and the picture keeps the city map's size.

#include "citymap/city_map.h"
#include "citymap/network_geography.h"
#include "data/feed_loader.h"
#include "data/network.h"
#include "language/language.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavento::citymap {
namespace {

data::StopPlace at(double latitude, double longitude) {
    data::StopPlace place;
    place.latitude = latitude;
    place.longitude = longitude;
    return place;
}

data::Network smallNetwork(bool withUnplacedStop) {
    data::Network network;
    std::u16string stops = u"甲>乙>";
    std::vector<data::StopPlace> places = {at(23.10, 113.20), at(23.12, 113.25)};
    if (withUnplacedStop) {
        stops += u"无坐标>";
        places.push_back(data::StopPlace());
    }
    stops += u"丙>";
    places.push_back(at(23.15, 113.30));
    network.addLine(u"1", stops, places);
    network.addLine(u"2", u"丙>丁>", {at(23.15, 113.30), at(23.20, 113.28)});
    return network;
}

// The largest difference of one colour channel between two pictures of one size; antialiased
// edges may differ by a few units between two drawings of the same thing.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(FeedGeographyTest, PlacesStopsInKilometresAndLeavesOutUnplacedOnes) {
    const NetworkGeography g = geographyOf(smallNetwork(true), QStringLiteral("Test"));
    ASSERT_EQ(g.lines.size(), 2);
    EXPECT_EQ(g.title, QStringLiteral("Test"));
    EXPECT_EQ(g.lines[0].stops, (QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs}));
    ASSERT_EQ(g.lines[0].where.size(), 3);
    // 0.1 degrees of latitude is about 11.1 km, east-west distances shrink with the latitude.
    const QPointF south = g.lines[0].where[0];
    const QPointF north = g.lines[1].where[1];
    EXPECT_NEAR(north.y() - south.y(), 0.10 * 111.32, 0.01);
    EXPECT_NEAR(north.x() - south.x(), 0.08 * 111.32 * std::cos(23.15 * M_PI / 180), 0.01);
    // The same stop on two lines stands in one place.
    EXPECT_EQ(g.lines[0].where[2], g.lines[1].where[0]);
}

TEST(FeedMapTest, AStopWithoutCoordinatesChangesNothingOnTheMap) {
    const QImage with = drawCityMap(geographyOf(smallNetwork(true), u"T"_qs), nullptr);
    const QImage without = drawCityMap(geographyOf(smallNetwork(false), u"T"_qs), nullptr);
    EXPECT_EQ(with.size(), QSize(kMapWidth, kMapHeight));
    EXPECT_LE(largestDifference(with, without), 8);
    // and the map is not blank paper: the title names the network differently.
    const QImage other = drawCityMap(geographyOf(smallNetwork(false), u"Other"_qs), nullptr);
    EXPECT_GT(largestDifference(with, other), 100);
}

TEST(FeedMapTest, ANetworkWithoutAnyPlaceStillGivesAMap) {
    data::Network network;
    network.addLine(u"1", u"甲>乙>", {data::StopPlace(), data::StopPlace()});
    MapFigures figures;
    const QImage map = drawCityMap(geographyOf(network, u"T"_qs), &figures);
    EXPECT_EQ(map.size(), QSize(kMapWidth, kMapHeight));
    EXPECT_EQ(figures.stops, 0);
}

// The stops whose symbols a panel (title, legend, scale) of the map covers, by name of place.
std::vector<std::string> stopsUnderPanels(const MapFigures& figures) {
    std::vector<std::string> hidden;
    for (const QRectF& panel : figures.panels) {
        for (const QPointF& at : figures.stopPlaces) {
            // The largest symbol reaches 5 pixels from its stop.
            if (panel.adjusted(-5, -5, 5, 5).contains(at)) {
                hidden.push_back(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
            }
        }
    }
    return hidden;
}

// The figures of the built-in map as the picture maker draws it from the network table (empty
// when the table cannot be read); drawn once for all tests.
const MapFigures& builtinMapFigures() {
    static const MapFigures figures = [] {
        MapFigures drawn;
        QString error;
        const std::optional<NetworkGeography> builtin =
            loadNetworkGeography(QStringLiteral(KAVENTO_NETWORK_TABLE), &error);
        EXPECT_TRUE(builtin) << error.toStdString();
        if (builtin) {
            drawCityMap(*builtin, &drawn);
        }
        return drawn;
    }();
    return figures;
}

TEST(MapLayoutTest, NoPanelHidesAStopOfTheBuiltInOrAFeedsMap) {
    MapFigures figures = builtinMapFigures();
    EXPECT_EQ(figures.panels.size(), 3);
    EXPECT_GT(figures.stopPlaces.size(), 1000);
    EXPECT_EQ(stopsUnderPanels(figures), std::vector<std::string>{});

    // The invented town's feed had stops under its legend and its scale.
    data::FeedLoad feed = data::loadFeed(KAVENTO_EXAMPLE_FEED, "");
    ASSERT_TRUE(feed.network);
    drawCityMap(geographyOf(*feed.network, u"Marlow Bay"_qs), &figures);
    EXPECT_EQ(figures.stopPlaces.size(), 48);
    EXPECT_EQ(stopsUnderPanels(figures), std::vector<std::string>{});
}

TEST(MapLegendTest, TheLegendListsWhatTheMapDraws) {
    MapFigures figures = builtinMapFigures();
    EXPECT_EQ(figures.legend,
              (QStringList{u"公交干道（8条线路以上）"_qs, u"主要公交道路"_qs, u"其他公交道路"_qs,
                           u"公交站点"_qs, u"换乘站（12条线路以上）"_qs, u"线路起讫站"_qs,
                           u"珠江及河涌"_qs, u"公园绿地"_qs}));

    // Two lines, no river, no park: minor roads, stops and termini only.
    drawCityMap(geographyOf(smallNetwork(false), u"T"_qs), &figures);
    EXPECT_EQ(figures.legend, (QStringList{u"其他公交道路"_qs, u"公交站点"_qs, u"线路起讫站"_qs}));
}

TEST(MapLegendTest, AFeedsMapSpeaksTheProgramsLanguage) {
    const language::Language english = language::Language::named(QStringLiteral("en"));
    ASSERT_NE(english.translator(), nullptr);
    QCoreApplication::installTranslator(english.translator());
    MapFigures figures;
    const QImage englishMap = drawCityMap(geographyOf(smallNetwork(false), u"T"_qs), &figures);
    QCoreApplication::removeTranslator(english.translator());
    EXPECT_EQ(figures.legend, (QStringList{u"Other bus road"_qs, u"Bus stop"_qs,
                                           u"First or last stop of a line"_qs}));
    const QImage chineseMap = drawCityMap(geographyOf(smallNetwork(false), u"T"_qs), &figures);
    EXPECT_EQ(figures.legend.front(), u"其他公交道路"_qs);
    EXPECT_GT(largestDifference(englishMap, chineseMap), 100);
}

} // namespace
} // namespace kavento::citymap

int main(int argc, char** argv) {
    // Drawn on the offscreen platform unless the caller chose another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
