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

class FeedWindowTest : public QObject {
    Q_OBJECT

    kavento::test::ScratchFolder scratch{"kavento-feed-window"};
    fs::path feed = scratch.path() / "feed";
    fs::path cache = scratch.path() / "cache";

    void write(const data::test::FeedFiles& files) {
        fs::create_directories(feed);
        for (const auto& [name, bytes] : files)
            std::ofstream(feed / name, std::ios::binary) << bytes;
    }
    int cachedFiles(const char* ending) const {
        int n = 0;
        if (fs::exists(cache / "kavento"))
            for (const auto& entry : fs::directory_iterator(cache / "kavento"))
                n += entry.path().string().ends_with(ending) ? 1 : 0;
        return n;
    }

private slots:
    void init() {
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.string()));
        fs::remove_all(cache);
        write(data::test::smallFeed());
        shownMessages().clear();
    }
    void cleanup() { qunsetenv("XDG_CACHE_HOME"); }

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
    }

    void theWindowShowsTheFeedsLinesAndMap() {
        const OpenedFeed opened = openFeed(QString::fromStdString(feed.string()));
        QVERIFY(opened.network);
        QCOMPARE(opened.network->lineCount(), 6);
        QCOMPARE(opened.map.size(), QSize(1500, 1034));
        QCOMPARE(cachedFiles(".network"), 1);
        QCOMPARE(cachedFiles(".map-1"), 1);

        std::string error;
        std::unique_ptr<MainWindow> w = MainWindow::create(error, opened.network, opened.map);
        QVERIFY2(w, error.c_str());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->form().window()));
        QCOMPARE(w->controls().View1->rowCount(), 6);
        forms::ListRow row;
        QVERIFY(com::SUCCEEDED(w->controls().View1->row(3, row)));
        QCOMPARE(qs(row.text), QStringLiteral("Harbour Loop"));
        QCOMPARE(w->mapPicture(), opened.map);

        // The next start takes network and map from the cache: the same map, nothing new.
        const OpenedFeed again = openFeed(QString::fromStdString(feed.string()));
        QVERIFY(again.network);
        QCOMPARE(again.map.size(), opened.map.size());
        QCOMPARE(cachedFiles(".map-1"), 1);
    }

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

int runFeedWindowTests(int argc, char** argv) {
    FeedWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "feed_window_test.moc"
