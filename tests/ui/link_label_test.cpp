// SPDX-License-Identifier: GPL-3.0-or-later
// The website link of the transfer panel as the user meets it: its hover look through real
// mouse events, and the click that opens the bus page through a registry file of its own and
// real DDE peers standing in for a browser, down to the real URL bridge with a stand-in for the
// desktop's opener.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <poll.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/dde/dde.h"
#include "platform/dde/dde_server.h"
#include "platform/forms/command_button.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "platform/registry/registry.h"
#include "platform/shell/url_bridge.h"
#include "tests/support/run_program.h"
#include "tests/ui/ui_fixture.h"
#include "ui/browser_launcher.h"

using namespace kavento;
using namespace kavento::ui;
using namespace kavento::ui::test;
using namespace std::chrono_literals;

namespace {

const QString kBusPage = QString::fromLatin1(kBusPageUrl.data(), kBusPageUrl.size());
const QString kFailure = qs(kBrowserFailureMessage);

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void writeProgram(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Stores the http protocol's three entries as default values of type `type` (REG_NONE:
// leaves the entry out), as an ordinary process would.
void writeHttpEntries(const std::string& command, const std::string& application,
                      const std::string& topic, std::uint32_t commandType = registry::REG_SZ) {
    using namespace registry;
    const std::pair<std::string_view, std::pair<std::string, std::uint32_t>> entries[] = {
        {shell::kHttpCommandKey, {command, commandType}},
        {shell::kHttpApplicationKey, {application, REG_SZ}},
        {shell::kHttpTopicKey, {topic, REG_SZ}},
    };
    for (const auto& [key, value] : entries) {
        if (value.second != REG_NONE)
            QCOMPARE(regSetString(HKEY_CLASSES_ROOT, key, "", value.first, value.second),
                     ERROR_SUCCESS);
    }
}

int listenAt(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool readFully(int fd, char* data, std::size_t size) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A browser that never answers: it listens for a service, reads each initiate (the wire
// format of platform/dde/dde.h: a 4-byte big-endian length, a kind byte, then "KDDE1" NUL
// service NUL topic), writes down the service and topic, and hangs up.
class SilentBrowser {
public:
    SilentBrowser(const std::string& folder, const std::string& service)
        : path_(folder + "/" + dde::socketFileName(service)) {
        listenFd_ = listenAt(path_);
        if (listenFd_ >= 0 && ::pipe2(stop_, O_CLOEXEC) == 0)
            thread_ = std::thread([this] { run(); });
    }
    ~SilentBrowser() {
        if (thread_.joinable()) {
            [[maybe_unused]] const ssize_t n = ::write(stop_[1], "x", 1);
            thread_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        if (listenFd_ >= 0)
            ::close(listenFd_);
        ::unlink(path_.c_str());
    }
    bool listening() const { return thread_.joinable(); }
    std::vector<std::pair<std::string, std::string>> initiates() const {
        std::lock_guard lock(mutex_);
        return initiates_;
    }

private:
    void run() {
        while (true) {
            pollfd fds[2] = {{stop_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[0].revents != 0)
                return;
            if ((fds[1].revents & POLLIN) == 0)
                continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            unsigned char header[5];
            if (readFully(fd, reinterpret_cast<char*>(header), sizeof header)) {
                const std::size_t size = (std::size_t{header[0]} << 24) |
                                         (std::size_t{header[1]} << 16) |
                                         (std::size_t{header[2]} << 8) | header[3];
                std::string payload(std::min<std::size_t>(size, 4096), '\0');
                if (readFully(fd, payload.data(), payload.size())) {
                    // "KDDE1" NUL service NUL topic
                    const std::size_t first = payload.find('\0');
                    const std::size_t second = payload.find('\0', first + 1);
                    std::lock_guard lock(mutex_);
                    initiates_.emplace_back(payload.substr(first + 1, second - first - 1),
                                            payload.substr(second + 1));
                }
            }
            ::close(fd);
        }
    }

    std::string path_;
    int listenFd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> initiates_;
};

// A browser that answers: a real DDE server on a thread of its own, offering one topic and
// answering every request with `reply` after `delay`.
class AnsweringBrowser {
public:
    AnsweringBrowser(std::string service, std::string topic, dde::Reply reply,
                     std::chrono::milliseconds delay = 0ms)
        : server_(std::move(service), {std::move(topic)},
                  [this, reply, delay](const std::string& topic, const std::string& item) {
                      {
                          std::lock_guard lock(mutex_);
                          requests_.emplace_back(topic, item);
                      }
                      std::this_thread::sleep_for(delay);
                      return reply;
                  }) {
        if (server_.listen().ok())
            thread_ = std::thread([this] { server_.serve(); });
    }
    ~AnsweringBrowser() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    bool listening() const { return thread_.joinable(); }
    std::vector<std::pair<std::string, std::string>> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> requests_;
    dde::Server server_;
    std::thread thread_;
};

// The process serving a service, found by the credentials of a connection to its socket.
pid_t serverProcess(const std::string& folder, std::string_view service) {
    const std::string path = folder + "/" + dde::socketFileName(service);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    pid_t pid = -1;
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
            pid = credentials.pid;
    }
    if (fd >= 0)
        ::close(fd);
    return pid;
}

// The bridge a click starts runs detached: it is ended by its process id when the test is
// done, or stops early, once it has come up.
struct StopBridge {
    std::string folder;
    ~StopBridge() {
        for (int i = 0; i < 100; ++i) {
            if (const pid_t pid = serverProcess(folder, shell::kBridgeService); pid > 0) {
                ::kill(pid, SIGTERM);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
};

} // namespace

class LinkLabelTest : public WindowTest {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    QByteArray oldPath;
    std::string ddeFolder() const { return dir->filePath(QStringLiteral("dde")).toStdString(); }
    QString startRecord() const { return dir->filePath(QStringLiteral("started")); }
    // A browser program that only writes down that it was started, and with what.
    std::string browserCommand() const {
        return "\"" + dir->filePath(QStringLiteral("browser")).toStdString() + "\" -new-window";
    }

    // The README's way: "kavento-url-bridge register"; and a stand-in for the desktop's opener
    // first on PATH, running the shell commands `body`.
    void registerBridgeWithOpener(const QByteArray& body) {
        QCOMPARE(kavento::test::runProgram({URL_BRIDGE_PATH, "register"}).exitCode, 0);
        const QString bin = dir->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        writeProgram(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\n" + body);
        qputenv("PATH", bin.toLocal8Bit() + ':' + oldPath);
    }

    void clickLink() {
        QLabel* label = c().labfindbus->label();
        QVERIFY(label->isVisible());
        QTest::mouseClick(top()->windowHandle(), Qt::LeftButton, {},
                          label->mapTo(top(), label->rect().center()));
    }
    // The starts of the stand-in browser, once the ones begun have written themselves down.
    QStringList startsSettled() {
        QStringList seen = linesOf(startRecord());
        for (int quiet = 0; quiet < 3;) {
            QTest::qWait(50);
            const QStringList now = linesOf(startRecord());
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
        return seen;
    }

private slots:
    void init() {
        testRegistry().use({});
        QVERIFY(openTheWindow());
        // The launcher's own registry file and DDE folder: nothing here touches the real ones.
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                              QStringLiteral("/kavento-link-XXXXXX"));
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("dde")));
        QVERIFY(QFile::setPermissions(dir->filePath(QStringLiteral("dde")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("KAVENTO_DDE_DIR", QByteArray::fromStdString(ddeFolder()));
        testRegistry().use(dir->filePath(QStringLiteral("registry")));
        registry::setRegisteringTool(false);
        writeProgram(dir->filePath(QStringLiteral("browser")),
                     "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + startRecord().toUtf8() + "'\n");
        oldPath = qgetenv("PATH");
    }
    void cleanup() {
        qputenv("PATH", oldPath);
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testRegistry().use({});
        qunsetenv("KAVENTO_DDE_DIR");
        dir.reset();
        shownMessages().clear();
    }

    // ---- The look ----

    void hoverMakesTheLinkUprightAndTheBackgroundItalicAgain() {
        AnsweringBrowser browser("KaventoBrowser", "WWW_OpenURL", {true, "ok"});
        QVERIFY(browser.listening());
        writeHttpEntries(browserCommand(), "KaventoBrowser", "WWW_OpenURL");
        forms::Label& link = *c().labfindbus;
        QLabel* label = link.label();
        QWidget* background = c().Picture3->clientWidget();
        QPoint free(4, 4);
        QVERIFY(background->childAt(free) == nullptr);
        const forms::FontSpec designed = link.font();
        const QStringList families = label->font().families();
        // Through the window, which finds the control under the pointer.
        auto move = [&](QWidget* over, QPoint at) {
            QTest::mouseMove(top()->windowHandle(), over->mapTo(top(), at));
        };
        auto lookStays = [&] {
            const forms::FontSpec now = link.font();
            QCOMPARE(now.underline, true);
            QCOMPARE(qs(now.name), qs(designed.name));
            QCOMPARE(now.size, designed.size);
            QCOMPARE(now.bold, false);
            QCOMPARE(label->font().families(), families);
            QCOMPARE(link.foreColor(), com::OleColor{0x00FF0000});
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
            QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
        };

        QVERIFY(designed.italic);
        move(background, free);
        QVERIFY(link.font().italic);
        move(label, label->rect().center());
        QVERIFY(!link.font().italic);
        lookStays();
        move(background, free);
        QVERIFY(link.font().italic);
        lookStays();
        // Leaving onto another control keeps it upright until the background is crossed.
        move(label, label->rect().center());
        QPushButton* button = c().cmdPass->button();
        move(button, button->rect().center());
        QVERIFY(!link.font().italic);
        move(background, free);
        QVERIFY(link.font().italic);

        // A click opens the page and leaves the look as the pointer made it.
        move(label, label->rect().center());
        clickLink();
        QVERIFY(!link.font().italic);
        lookStays();
        QCOMPARE(browser.requests().size(), std::size_t{1});
        QVERIFY(shownMessages().empty());
    }

    // ---- Reading the registry ----

    void getregstringReadsShortTextValuesOnly() {
        using namespace registry;
        const std::string key = "Software\\Kavento\\Values";
        const std::string fits(kRegStringBufferSize - 1, 'a'); // 256 with its zero
        const std::string tooLong(kRegStringBufferSize, 'b');  // 257 with its zero
        std::string chinese;
        for (int i = 0; i < 85; ++i)
            chinese += "站"; // 3 bytes each: 255 bytes, 256 with the zero
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "", "plain"), ERROR_SUCCESS);
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "named", "by name"), ERROR_SUCCESS);
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "fits", fits), ERROR_SUCCESS);
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "tooLong", tooLong), ERROR_SUCCESS);
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "chinese", chinese), ERROR_SUCCESS);
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "chineseTooLong", chinese + "x"),
                 ERROR_SUCCESS);
        QCOMPARE(
            regSetString(HKEY_CURRENT_USER, key, "expand", "%HOME%/bin/browser", REG_EXPAND_SZ),
            ERROR_SUCCESS);
        QCOMPARE(regSetString(HKEY_CURRENT_USER, key, "empty", ""), ERROR_SUCCESS);
        HKey open = 0;
        QCOMPARE(regOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &open),
                 ERROR_SUCCESS);
        const std::uint8_t number[4] = {1, 0, 0, 0};
        QCOMPARE(regSetValueEx(open, "number", REG_DWORD, number, 4), ERROR_SUCCESS);
        regCloseKey(open);

        const struct {
            const char* key;
            const char* value;
            std::string expected;
        } cases[] = {
            {key.c_str(), "", "plain"},          {key.c_str(), "named", "by name"},
            {key.c_str(), "NAMED", "by name"},   {key.c_str(), "fits", fits},
            {key.c_str(), "tooLong", ""},        {key.c_str(), "chinese", chinese},
            {key.c_str(), "chineseTooLong", ""}, {key.c_str(), "expand", ""},
            {key.c_str(), "number", ""},         {key.c_str(), "empty", ""},
            {key.c_str(), "missing", ""},        {"Software\\Kavento\\Missing", "", ""},
        };
        for (const auto& row : cases) {
            QVERIFY2(getregstring(HKEY_CURRENT_USER, row.key, row.value) == row.expected,
                     row.value);
        }
    }

    // The entries the README's "kavento-url-bridge register" writes are system keys: a
    // program may read them, but not open them for writing.
    void getregstringReadsTheSystemKeysOfARegisteringTool() {
        QCOMPARE(kavento::test::runProgram({URL_BRIDGE_PATH, "register"}).exitCode, 0);
        using namespace registry;
        QCOMPARE(getregstring(HKEY_CLASSES_ROOT, shell::kHttpApplicationKey, ""),
                 std::string("KaventoBrowser"));
        QCOMPARE(getregstring(HKEY_CLASSES_ROOT, shell::kHttpTopicKey, ""),
                 std::string("WWW_OpenURL"));
        QVERIFY(getregstring(HKEY_CLASSES_ROOT, shell::kHttpCommandKey, "")
                    .ends_with("kavento-url-bridge\""));
        // What asking for more than reading gets there.
        HKey key = 0;
        QCOMPARE(regOpenKeyEx(HKEY_CLASSES_ROOT, std::string(shell::kHttpCommandKey).c_str(), 0,
                              0x000F0063, &key),
                 ERROR_ACCESS_DENIED);
    }

    // ---- Opening the page ----

    void anAnsweringBrowserGetsOneRequestAndNothingIsStarted() {
        AnsweringBrowser browser("KaventoBrowser", "WWW_OpenURL", {true, "opened"});
        QVERIFY(browser.listening());
        // Upper case reaches a browser registered in mixed case.
        writeHttpEntries(browserCommand(), "kaventoBrowser", "WWW_OpenURL");
        clickLink();
        const auto requests = browser.requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].first, std::string("WWW_OpenURL"));
        QCOMPARE(QString::fromStdString(requests[0].second), kBusPage + QStringLiteral(",,-1"));
        QCOMPARE(qs(c().DDEText->text()), QStringLiteral("opened"));
        QVERIFY(shownMessages().empty());
        QVERIFY(startsSettled().isEmpty());
    }

    // A double-click is two clicks of which the second is the double-click: the page opens
    // once, for the first.
    void aDoubleClickOpensThePageOnce() {
        AnsweringBrowser browser("KaventoBrowser", "WWW_OpenURL", {true, "opened"});
        QVERIFY(browser.listening());
        writeHttpEntries(browserCommand(), "KaventoBrowser", "WWW_OpenURL");
        QLabel* label = c().labfindbus->label();
        QTest::mouseDClick(top()->windowHandle(), Qt::LeftButton, {},
                           label->mapTo(top(), label->rect().center()));
        QCOMPARE(browser.requests().size(), std::size_t{1});
        QVERIFY(shownMessages().empty());
        // A click after that is a click again.
        clickLink();
        QCOMPARE(browser.requests().size(), std::size_t{2});
    }

    void aSilentBrowserIsStartedOnceAndTriedSevenTimes_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("waits");
        // The window's own pacing: a quarter second before each of the six retries.
        QTest::newRow("as built") << -1 << -1 << QList<int>{250, 250, 250, 250, 250, 250};
        QTest::newRow("long steps stop at the limit") << 700 << 2000 << QList<int>{700, 700, 600};
        QTest::newRow("no waits") << 250 << 0 << QList<int>{};
    }
    void aSilentBrowserIsStartedOnceAndTriedSevenTimes() {
        QFETCH(int, step);
        QFETCH(int, limit);
        QFETCH(QList<int>, waits);
        // The application is used in upper case, the topic exactly as stored.
        SilentBrowser browser(ddeFolder(), "KAVENTOBROWSER");
        QVERIFY(browser.listening());
        writeHttpEntries(browserCommand(), "KaventoBrowser", "WWW_OpenURL");
        BrowserStartPacing& pacing = w->websiteLink().browserStartPacing();
        // As the window is made: waits of a quarter second, two seconds at most in all, the real
        // waiting, and the link's time-out of 5 seconds.
        QCOMPARE(pacing.step.count(), 250);
        QCOMPARE(pacing.limit.count(), 2000);
        QVERIFY(!pacing.wait);
        QCOMPARE(w->websiteLink().DDETextLink().timeout.count(), 5000);
        if (step >= 0)
            pacing.step = std::chrono::milliseconds(step);
        if (limit >= 0)
            pacing.limit = std::chrono::milliseconds(limit);
        QList<int> waited;
        int initiatesBeforeWaits = -1;
        pacing.wait = [&](std::chrono::milliseconds pause) {
            if (initiatesBeforeWaits < 0)
                initiatesBeforeWaits = static_cast<int>(browser.initiates().size());
            waited << static_cast<int>(pause.count());
        };

        for (int click = 1; click <= 2; ++click) {
            waited.clear();
            initiatesBeforeWaits = -1;
            clickLink();
            const auto initiates = browser.initiates();
            QCOMPARE(initiates.size(), std::size_t(7 * click));
            for (const auto& [service, topic] : initiates) {
                QCOMPARE(service, std::string("KAVENTOBROWSER"));
                QCOMPARE(topic, std::string("WWW_OpenURL"));
            }
            QCOMPARE(waited, waits);
            // The first wait comes after the first try, once the browser was started.
            if (!waits.isEmpty())
                QCOMPARE(initiatesBeforeWaits, 7 * (click - 1) + 1);
            // Started once per click, with its command as registered.
            const QStringList starts = startsSettled();
            QCOMPARE(starts.size(), click);
            QCOMPARE(starts.back(), QStringLiteral("-new-window"));
            QCOMPARE(shownMessages().size(), std::size_t(click));
            QCOMPARE(shownMessages().back().text, kFailure);
            QCOMPARE(shownMessages().back().caption, QStringLiteral("BUS"));
        }
    }

    void everyOtherFailureEndsInTheMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tries");
        QTest::newRow("refused request") << "refused" << 1;
        QTest::newRow("request timed out") << "timeout" << 1;
        QTest::newRow("no browser registered") << "none" << 0;
        QTest::newRow("command names a missing program") << "missing" << 1;
        QTest::newRow("command stored as REG_EXPAND_SZ reads empty") << "expand" << 1;
        QTest::newRow("command too long for the buffer") << "long" << 1;
    }
    void everyOtherFailureEndsInTheMessage() {
        QFETCH(QString, kind);
        QFETCH(int, tries);
        std::unique_ptr<AnsweringBrowser> answering;
        std::unique_ptr<SilentBrowser> silent;
        if (kind == QLatin1String("refused") || kind == QLatin1String("timeout")) {
            // Long enough for the set-up to succeed on a busy machine; the late reply comes
            // well after it.
            w->websiteLink().DDETextLink().timeout = 1000ms;
            answering = std::make_unique<AnsweringBrowser>(
                "KaventoBrowser", "WWW_OpenURL", dde::Reply{kind == QLatin1String("timeout"), "no"},
                kind == QLatin1String("timeout") ? 2500ms : 0ms);
            QVERIFY(answering->listening());
        } else {
            w->websiteLink().DDETextLink().timeout = 200ms;
            silent = std::make_unique<SilentBrowser>(ddeFolder(), "KAVENTOBROWSER");
            QVERIFY(silent->listening());
        }
        if (kind == QLatin1String("missing"))
            writeHttpEntries("\"" + dir->filePath(QStringLiteral("nothing")).toStdString() + "\"",
                             "KaventoBrowser", "WWW_OpenURL");
        else if (kind == QLatin1String("expand"))
            writeHttpEntries(browserCommand(), "KaventoBrowser", "WWW_OpenURL",
                             registry::REG_EXPAND_SZ);
        else if (kind == QLatin1String("long"))
            writeHttpEntries(browserCommand() + std::string(256, ' '), "KaventoBrowser",
                             "WWW_OpenURL");
        else if (kind != QLatin1String("none"))
            writeHttpEntries(browserCommand(), "KaventoBrowser", "WWW_OpenURL");

        int waits = 0;
        w->websiteLink().browserStartPacing().wait = [&](std::chrono::milliseconds) { ++waits; };
        clickLink();
        QCOMPARE(shownMessages().size(), std::size_t{1});
        QCOMPARE(shownMessages().front().text, kFailure);
        QCOMPARE(shownMessages().front().caption, QStringLiteral("BUS"));
        QCOMPARE(waits, 0);
        QVERIFY(startsSettled().isEmpty());
        if (answering) {
            // The browser's thread writes the request down in its own time.
            QTRY_COMPARE(answering->requests().size(), std::size_t{1});
            QCOMPARE(qs(c().DDEText->text()), QStringLiteral(" "));
        } else {
            QCOMPARE(silent->initiates().size(), std::size_t(tries));
        }
    }

    // The wait after starting the browser lets the window paint and timers run; what the user
    // does meanwhile waits until the click's handler has ended.
    void waitingKeepsTheWindowPaintedAndHoldsTheUsersInput() {
        forms::Label& link = *c().labfindbus;
        QLabel* label = link.label();
        QWidget* background = c().Picture3->clientWidget();
        QTest::mouseMove(top()->windowHandle(), background->mapTo(top(), QPoint(4, 4)));
        QVERIFY(link.font().italic);
        bool timerRan = false;
        QTimer::singleShot(20, [&] { timerRan = true; });
        // The pointer moves onto the link: the platform queues the move.
        QCursor::setPos(label->mapToGlobal(label->rect().center()));
        QElapsedTimer clock;
        clock.start();
        waitKeepingWindowPainted(150ms);
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(timerRan);
        QVERIFY(link.font().italic);
        QTRY_VERIFY(!link.font().italic);
    }

    // The README's way: "kavento-url-bridge register", then a click opens the page on the
    // first click, with the bridge not yet running and with it running.
    void theRegisteredBridgeOpensThePageOnTheFirstClick() {
        const QString opened = dir->filePath(QStringLiteral("opened"));
        registerBridgeWithOpener("printf '%s|%s\\n' \"$#\" \"$1\" >> '" + opened.toUtf8() + "'\n");
        QVERIFY(serverProcess(ddeFolder(), shell::kBridgeService) < 0);

        const StopBridge stopBridge{ddeFolder()};

        const QString expected = QStringLiteral("1|") + kBusPage;
        clickLink();
        QVERIFY(shownMessages().empty());
        QTRY_COMPARE(linesOf(opened), QStringList{expected});
        const pid_t bridge = serverProcess(ddeFolder(), shell::kBridgeService);
        QVERIFY(bridge > 0);

        clickLink();
        QVERIFY(shownMessages().empty());
        QTRY_COMPARE(linesOf(opened), (QStringList{expected, expected}));
        QCOMPARE(serverProcess(ddeFolder(), shell::kBridgeService), bridge);
    }

    // An opener that cannot open the page (no browser set up: exit status 3) is no silent
    // success: the click ends in the message. Once it works, the click opens the page quietly.
    void aFailingOpenerEndsInTheMessage() {
        const QString opened = dir->filePath(QStringLiteral("opened"));
        const QString works = dir->filePath(QStringLiteral("works"));
        registerBridgeWithOpener("printf '%s\\n' \"$1\" >> '" + opened.toUtf8() + "'\n[ -e '" +
                                 works.toUtf8() + "' ] || exit 3\n");
        const StopBridge stopBridge{ddeFolder()};

        clickLink();
        QCOMPARE(linesOf(opened), QStringList{kBusPage});
        QCOMPARE(shownMessages().size(), std::size_t{1});
        QCOMPARE(shownMessages().front().text, kFailure);
        shownMessages().clear();

        QFile(works).open(QIODevice::WriteOnly);
        clickLink();
        QCOMPARE(linesOf(opened), (QStringList{kBusPage, kBusPage}));
        QVERIFY(shownMessages().empty());
    }
};

int runLinkLabelTests(int argc, char** argv) {
    LinkLabelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "link_label_test.moc"
