// SPDX-License-Identifier: GPL-3.0-or-later
// bus --network: the options, the window over a feed's network with the feed's own map, the
// map kept in the cache, and the message box of a bad feed.

#include <filesystem>
#include <fstream>

#include <QTest>

#include "platform/forms/list_view.h"
#include "tests/data/feed_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/command_line.h"
#include "ui/feed_opening.h"
#include "ui/start_up.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;

namespace fs = std::filesystem;

// QTest runs every slot on this one object, so all the tests share the scratch folder. init
// rewrites the feed and empties the cache, so each test starts from the same files.
class FeedWindowTest : public QObject {
    Q_OBJECT

    kavento::test::ScratchFolder scratch{"kavento-feed-window"};
    // init points XDG_CACHE_HOME at cache, and cachedFiles looks for the program's cache files
    // under cache/kavento.
    fs::path feed = scratch.path() / "feed";
    fs::path cache = scratch.path() / "cache";

    // Writes each named file into the feed folder and replaces any file of the same name. Files
    // that are not in the set stay from earlier tests.
    void write(const data::test::FeedFiles& files) {
        fs::create_directories(feed);
        for (const auto& [name, bytes] : files)
            std::ofstream(feed / name, std::ios::binary) << bytes;
    }
    // Counts the entries of cache/kavento whose path ends in ending. An empty ending counts every
    // entry, and a missing folder gives 0.
    int cachedFiles(const char* ending) const {
        int n = 0;
        if (fs::exists(cache / "kavento"))
            for (const auto& entry : fs::directory_iterator(cache / "kavento"))
                n += entry.path().string().ends_with(ending) ? 1 : 0;
        return n;
    }

private slots:
    // The variable is set before anything reads the cache. The cache is then removed so the first
    // openFeed in a test has to build the network and map afresh.
    void init() {
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.string()));
        fs::remove_all(cache);
        write(data::test::smallFeed());
        shownMessages().clear();
    }
    void cleanup() { qunsetenv("XDG_CACHE_HOME"); }

    // parseBusOptions returns an empty result on bad input and names the option in error: a
    // --network with no value, an unknown option, or a stray word. runBus turns any of these into
    // exit code 2.
    void theOptionsAreReadInOnePlace() {
        QString error;
        auto none = parseBusOptions({QStringLiteral("bus")}, error);
        QVERIFY(none && !none->networkPath);
        auto given = parseBusOptions(
            {QStringLiteral("bus"), QStringLiteral("--network"), QStringLiteral("/feeds/city.zip")},
            error);
        QVERIFY(given && given->networkPath);
        QCOMPARE(*given->networkPath, QStringLiteral("/feeds/city.zip"));
        QVERIFY(!parseBusOptions({QStringLiteral("bus"), QStringLiteral("--network")}, error));
        QVERIFY(error.contains(QStringLiteral("network")));
        QVERIFY(!parseBusOptions({QStringLiteral("bus"), QStringLiteral("--nonsense")}, error));
        QVERIFY(!parseBusOptions({QStringLiteral("bus"), QStringLiteral("extra")}, error));
        QCOMPARE(runBus({QStringLiteral("bus"), QStringLiteral("--nonsense")}), 2);

        QVERIFY(!none->walkMetres);
        // The walk distance is taken as "--walk=150.5" or as a separate argument. Values such as
        // -5, 1001, "far", "1e2", "" and "inf" are each refused with a message naming walk.
        auto walk = parseBusOptions({QStringLiteral("bus"), QStringLiteral("--walk=150.5")}, error);
        QVERIFY(walk && walk->walkMetres);
        QCOMPARE(*walk->walkMetres, 150.5);
        for (const char* bad : {"-5", "1001", "far", "1e2", "", "inf"}) {
            error.clear();
            QVERIFY2(!parseBusOptions({QStringLiteral("bus"), QStringLiteral("--walk"),
                                       QString::fromLatin1(bad)},
                                      error),
                     bad);
            QVERIFY2(error.contains(QStringLiteral("walk")), qPrintable(error));
        }
        QCOMPARE(runBus({QStringLiteral("bus"), QStringLiteral("--walk"), QStringLiteral("x")}), 2);
    }

    // The first open builds both the network and the map and writes exactly one cache file of each
    // kind.
    void theWindowShowsTheFeedsLinesAndMap() {
        const OpenedFeed opened = openFeed(QString::fromStdString(feed.string()));
        QVERIFY(opened.network);
        QCOMPARE(opened.network->lineCount(), 6);
        QCOMPARE(opened.map.size(), QSize(1500, 1034));
        QCOMPARE(cachedFiles(".network"), 1);
        QCOMPARE(cachedFiles(".map-2-zh_CN"), 1);

        std::string error;
        std::unique_ptr<MainWindow> w = MainWindow::create(error, opened.network, opened.map);
        QVERIFY2(w, error.c_str());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form().window()));
        QCOMPARE(w->controls().View1->rowCount(), 6);
        forms::ListRow row;
        // Rows count from 0, so row 3 is the fourth line of the feed.
        QVERIFY(com::SUCCEEDED(w->controls().View1->row(3, row)));
        QCOMPARE(qs(row.text), QStringLiteral("Harbour Loop"));
        QVERIFY(!opened.map.isDeferred());
        QCOMPARE(w->mapPicture(), opened.map.image());

        // The next start takes network and map from the cache: the same map, nothing new. The
        // cached picture is decoded when the window needs it.
        const OpenedFeed again = openFeed(QString::fromStdString(feed.string()));
        QVERIFY(again.network);
        // From the cache the map comes deferred: its size is known before the picture is decoded.
        // The map file count stays at 1, so nothing new was written.
        QVERIFY(again.map.isDeferred());
        QCOMPARE(again.map.size(), opened.map.size());
        QCOMPARE(cachedFiles(".map-2-zh_CN"), 1);
        w = MainWindow::create(error, again.network, again.map);
        QVERIFY2(w, error.c_str());
        w->show();
        // Asking the window for its picture decodes the deferred map, which must match both the
        // first build's size and the cached image.
        const QImage cachedPicture = w->mapPicture();
        QCOMPARE(cachedPicture.size(), opened.map.size());
        QCOMPARE(cachedPicture, again.map.image());
    }

    // An empty network and map give the built-in network. With a 300 m walk, the route table has
    // its walking reach worked out for 300.
    void theBuiltinNetworkWalksWhenGivenAWalk() {
        std::string error;
        std::unique_ptr<MainWindow> w = MainWindow::create(error, {}, {}, 300.0);
        QVERIFY2(w, error.c_str());
        QVERIFY(w->routeTable().reach.foundFor(300));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form().window()));
        clickTitle(*w, QStringLiteral("智能换乘"));
        typeInto(*w->controls().cmbStart, QStringLiteral("门口岗总"));
        typeInto(*w->controls().cmbStop, QStringLiteral("双龙路"));
        press(*w->controls().cmdPass);
        // The answer rows start with a "提示" row and then list the two lines used. The change is
        // made on foot over about 290 m, which is within the 300 allowed.
        QCOMPARE(rowTexts(*w), (QStringList{QStringLiteral("提示"), QStringLiteral("27"),
                                            QStringLiteral("291")}));
        QCOMPARE(subItem(*w, 0),
                 QStringLiteral("搭 27线车到“小港酒店”站，步行约290米到“小港医院”站转 "
                                "291线车----共经过19个站"));
        QVERIFY(shownMessages().empty());

        // Without a walk the same search finds nothing, and the network has no places.
        w.reset();
        // Without a walk, the reach has not been found even for 1 m and the network has no places.
        // The same search then lists nothing and shows one message box instead.
        w = MainWindow::create(error);
        QVERIFY2(w, error.c_str());
        QVERIFY(!w->routeTable().reach.foundFor(1));
        QVERIFY(w->routeTable().places[1].empty());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form().window()));
        clickTitle(*w, QStringLiteral("智能换乘"));
        typeInto(*w->controls().cmbStart, QStringLiteral("门口岗总"));
        typeInto(*w->controls().cmbStop, QStringLiteral("双龙路"));
        press(*w->controls().cmdPass);
        QCOMPARE(rowTexts(*w), QStringList());
        QCOMPARE(shownMessages().size(), std::size_t{1});
        QVERIFY(shownMessages()[0].text.startsWith(QStringLiteral("查不到换乘的站点")));
        shownMessages().clear();
    }

    // The appended stop_times row names stop "Q", which the feed's stops do not have. runBus then
    // ends with code 1 and one message that gives the file, the line of that row and the feed's
    // path. No file of any kind is left in the cache.
    void aBadFeedIsToldInAMessageBoxAndEndsTheProgram() {
        data::test::FeedFiles bad = data::test::smallFeed();
        bad["stop_times.txt"] += "T1,,Q,9\n";
        write(bad);
        const QString path = QString::fromStdString(feed.string());
        QCOMPARE(runBus({QStringLiteral("bus"), QStringLiteral("--network"), path}), 1);
        QCOMPARE(shownMessages().size(), std::size_t{1});
        QVERIFY(shownMessages()[0].text.contains(
            QStringLiteral("stop_times.txt, line 22: unknown stop_id \"Q\"")));
        QVERIFY(shownMessages()[0].text.contains(path));
        QCOMPARE(cachedFiles(""), 0);
    }
};

// Runs every slot of the test on one object and returns what QTest::qExec returns, which is 0 when
// all tests pass.
int runFeedWindowTests(int argc, char** argv) {
    FeedWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "feed_window_test.moc"
