// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dde/dde.h"
#include "platform/dde/dde_client.h"
#include "platform/dde/dde_server.h"
#include "platform/dde/dde_wire.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kavento::dde;
using namespace std::chrono_literals;

namespace {

// A server serving on its own thread for the length of a test.
class RunningServer {
public:
    // The server is only built here; start() makes it listen and then serve.
    RunningServer(std::string service, std::vector<std::string> topics, Server::Handler handler)
        : server_(std::move(service), std::move(topics), std::move(handler)) {}
    ~RunningServer() {
        // stop() comes before join so that serve() returns and the join can finish.
        server_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    ::testing::AssertionResult start() {
        // Listening happens on the calling thread, so a failure is reported before any thread
        // starts, and the socket exists by the time start() returns.
        if (const Server::ListenResult listening = server_.listen(); !listening.ok()) {
            return ::testing::AssertionFailure() << listening.detail;
        }
        // The thread captures this, so a RunningServer must stay where it was made while it runs.
        thread_ = std::thread([this] { server_.serve(); });
        return ::testing::AssertionSuccess();
    }
    Server& server() { return server_; }

private:
    Server server_;
    std::thread thread_;
};

// Test handler: "no" is refused with a reason, and "slow" sleeps 600 ms, longer than the 200 ms
// limits used below. Any other item is answered as topic:item.
Reply echo(const std::string& topic, const std::string& item) {
    if (item == "no") {
        return Reply{false, "not that one"};
    }
    if (item == "slow") {
        std::this_thread::sleep_for(600ms);
    }
    return Reply{true, topic + ":" + item};
}

// Connects without the Conversation protocol and returns -1 if nothing accepts. A 5 s receive
// limit keeps answerTo from blocking forever.
int connectRaw(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most size - 1 bytes are copied, so sun_path always ends in a
    // NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Makes a socket that accepts connections but never speaks the protocol, standing in for a silent
// or scripted peer.
int listenRaw(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the server does with a connection that sent data: the bytes it sent back, then
// "closed" when it hung up on us (a reset too: it closed with our data unread).
std::string answerTo(int fd, const std::string& data) {
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[64];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        ::close(fd);
        // The first recv that does not return data decides the result. It is 0 or ECONNRESET when
        // the server hung up, otherwise the 5 s limit ran out. For example, an ack then a close
        // gives the ack bytes followed by "closed".
        return answer + (n == 0 || errno == ECONNRESET ? "closed" : "timed out");
    }
}

class DdeTest : public ::testing::Test {
protected:
    // Pointing KAVENTO_DDE_DIR at folder_ puts servers and clients of every test in one private
    // folder. The folder does not exist until something creates it.
    void SetUp() override { ::setenv("KAVENTO_DDE_DIR", folder_.c_str(), 1); }

    std::string socketPath(const std::string& service) const {
        return folder_ + "/" + socketFileName(service);
    }

    // Members are set up in declaration order, so scratch_ exists before base_ and folder_ are
    // taken from it.
    kavento::test::ScratchFolder scratch_{"kavento-dde-test"};
    const std::string base_ = scratch_.path();
    const std::string folder_ = base_ + "/dde";
};

TEST_F(DdeTest, AnswersRequestsWhateverTheCaseOfTheServiceName) {
    RunningServer running("KaventoBrowser", {"WWW_OpenURL", "Other"}, echo);
    ASSERT_TRUE(running.start());
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    // The folder the server created is private to its owner: mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The service name matches in any case.
    for (const char* service : {"KaventoBrowser", "KAVENTOBROWSER", "kaventobrowser"}) {
        SCOPED_TRACE(service);
        Conversation conversation;
        const Result opened = conversation.initiate(service, "WWW_OpenURL");
        ASSERT_TRUE(opened.ok()) << opened.detail;
        Result reply = conversation.request("http://example.org/,,-1");
        ASSERT_TRUE(reply.ok()) << reply.detail;
        EXPECT_EQ(reply.text, "WWW_OpenURL:http://example.org/,,-1");
        // One conversation carries any number of requests, an empty one included.
        reply = conversation.request(""); // a second request on the same conversation
        ASSERT_TRUE(reply.ok()) << reply.detail;
        EXPECT_EQ(reply.text, "WWW_OpenURL:");
    }
    Conversation other;
    // One server answers every topic it was given.
    ASSERT_TRUE(other.initiate("kaventobrowser", "Other").ok());
    EXPECT_EQ(other.request("x").text, "Other:x");
}

TEST_F(DdeTest, ToldNoAnswerWhenNobodyServesTheServiceAndTopic) {
    Conversation conversation;
    // No folder yet.
    EXPECT_EQ(conversation.initiate("KaventoBrowser", "WWW_OpenURL").status, Status::NoAnswer);

    RunningServer running("KaventoBrowser", {"WWW_OpenURL"}, echo);
    ASSERT_TRUE(running.start());
    // A socket left over by a server that died: nobody listens on it.
    const int stale = listenRaw(socketPath("Gone"));
    ASSERT_GE(stale, 0);
    ::close(stale);

    struct Case {
        const char* service;
        const char* topic;
    };
    // Topics match exactly, unlike services, so "www_openurl" gets no answer; empty names get none
    // either.
    for (const Case& c : {Case{"Nobody", "WWW_OpenURL"}, Case{"Gone", "WWW_OpenURL"},
                          Case{"KaventoBrowser", "www_openurl"}, Case{"KaventoBrowser", ""},
                          Case{"", "WWW_OpenURL"}, Case{"", ""}}) {
        SCOPED_TRACE(std::string(c.service) + "|" + c.topic);
        const Result result = conversation.initiate(c.service, c.topic);
        EXPECT_EQ(result.status, Status::NoAnswer) << result.detail;
        // After a failed initiate the conversation is closed, and a request on it is Failed, not
        // NoAnswer.
        EXPECT_FALSE(conversation.isOpen());
        EXPECT_EQ(conversation.request("x").status, Status::Failed);
    }
}

TEST_F(DdeTest, RefusalsTimeOutsAndBrokenPeersAreToldApart) {
    RunningServer running("Svc", {"T"}, echo);
    ASSERT_TRUE(running.start());
    Conversation conversation;
    ASSERT_TRUE(conversation.initiate("svc", "T").ok());
    const Result refused = conversation.request("no");
    EXPECT_EQ(refused.status, Status::Refused);
    EXPECT_EQ(refused.detail, "not that one");
    // A refusal is an answer, so the conversation stays open.
    EXPECT_TRUE(conversation.request("after").ok()); // a refusal ends nothing

    const Result late = conversation.request("slow", 200ms);
    // Timing out closes the conversation, so the reply that arrives late can't be taken for a
    // later answer.
    EXPECT_EQ(late.status, Status::TimedOut);
    EXPECT_FALSE(conversation.isOpen());
    // The server goes on serving; a new conversation gets its own answers, not the late one.
    ASSERT_TRUE(conversation.initiate("SVC", "T").ok());
    EXPECT_EQ(conversation.request("fresh").text, "T:fresh");

    // A server that goes away in the middle of a conversation.
    {
        RunningServer shortLived("Brief", {"T"}, echo);
        ASSERT_TRUE(shortLived.start());
        ASSERT_TRUE(conversation.initiate("Brief", "T").ok());
    }
    EXPECT_EQ(conversation.request("x").status, Status::BrokenPeer);
}

TEST_F(DdeTest, ServersThatNeverAnswerOrSpeakNonsenseAreNotTakenForAbsent) {
    // No server makes the folder in this test, so it is made here before the raw sockets are bound
    // in it.
    ASSERT_TRUE(privateFolder(true).ok());
    const int silent = listenRaw(socketPath("Silent"));
    ASSERT_GE(silent, 0);
    Conversation conversation;
    // The kernel accepts the connection but nothing ever answers, so this is TimedOut and not
    // NoAnswer.
    EXPECT_EQ(conversation.initiate("Silent", "T", 200ms).status, Status::TimedOut);

    // A peer that answers the initiate and then replies with garbage.
    const int talker = listenRaw(socketPath("Garbage"));
    ASSERT_GE(talker, 0);
    // Scripted peer: read the initiate and ack it, read the request, then answer with bytes that
    // do not form a valid reply.
    std::thread peer([talker] {
        const int fd = ::accept(talker, nullptr, nullptr);
        char buffer[256];
        ::recv(fd, buffer, sizeof buffer, 0);
        const std::string ack = wire::encode(wire::kAck, {});
        ::send(fd, ack.data(), ack.size(), MSG_NOSIGNAL);
        ::recv(fd, buffer, sizeof buffer, 0);
        const std::string nonsense = "\xff\xff\xff\xff\x05garbage";
        ::send(fd, nonsense.data(), nonsense.size(), MSG_NOSIGNAL);
        ::recv(fd, buffer, sizeof buffer, 0); // until the client hangs up
        ::close(fd);
    });
    ASSERT_TRUE(conversation.initiate("Garbage", "T").ok());
    EXPECT_EQ(conversation.request("x").status, Status::BrokenPeer);
    EXPECT_FALSE(conversation.isOpen());
    peer.join();
    ::close(silent);
    ::close(talker);
}

TEST_F(DdeTest, ServerDropsPeersThatBreakTheProtocolAndKeepsServing) {
    RunningServer running("Svc", {"T"}, echo);
    ASSERT_TRUE(running.start());
    const std::string path = socketPath("Svc");
    // A well-formed initiate, used below as the prefix of the oversize case.
    const std::string initiate = wire::encode(wire::kInitiate, wire::initiatePayload("Svc", "T"));

    // Each malformed opening should make the server close without replying: plain text, a raw
    // header, a request before any initiate, and an initiate without a proper payload.
    EXPECT_EQ(answerTo(connectRaw(path), "GET / HTTP/1.0\r\n\r\n"), "closed");
    EXPECT_EQ(answerTo(connectRaw(path), std::string("\x7f\xff\xff\xff\x04", 5)), "closed");
    EXPECT_EQ(answerTo(connectRaw(path), wire::encode(wire::kRequest, "early")), "closed");
    EXPECT_EQ(answerTo(connectRaw(path), wire::encode(wire::kInitiate, "Svc\0T")), "closed");
    // Oversize: a request one byte over the cap, after a proper initiate.
    const std::string big(kMaxRequestFrame + 1, 'x');
    EXPECT_EQ(answerTo(connectRaw(path), initiate + wire::encode(wire::kRequest, big)), "closed");
    // Exactly the five malformed peers above were counted as dropped.
    EXPECT_EQ(running.server().droppedConnections(), 5);

    Conversation conversation;
    ASSERT_TRUE(conversation.initiate("Svc", "T").ok());
    // A request exactly at the limit is served; the echo adds "T:", hence two bytes more.
    const std::string largest(kMaxRequestFrame, 'y');
    const Result reply = conversation.request(largest);
    ASSERT_TRUE(reply.ok()) << reply.detail;
    EXPECT_EQ(reply.text.size(), largest.size() + 2);
}

TEST_F(DdeTest, IdleConnectionsAreDroppedAndTheServerKeepsServing) {
    RunningServer running("Svc", {"T"}, echo);
    // Connections that stay idle for 300 ms are dropped.
    running.server().setIdleConnectionLimit(300ms);
    ASSERT_TRUE(running.start());
    const std::string path = socketPath("Svc");
    const std::string initiate = wire::encode(wire::kInitiate, wire::initiatePayload("Svc", "T"));
    // More idle peers than the server has places: silent ones, and ones that say nothing after
    // their initiate.
    std::vector<int> idle;
    // Even peers stay silent; odd peers send an initiate and nothing after it.
    for (int i = 0; i < 40; ++i) {
        const int fd = connectRaw(path);
        ASSERT_GE(fd, 0);
        if (i % 2 == 1) {
            ::send(fd, initiate.data(), initiate.size(), MSG_NOSIGNAL);
        }
        idle.push_back(fd);
    }
    // One that trickles a frame a byte at a time keeps no place either.
    const int trickling = connectRaw(path);
    ASSERT_GE(trickling, 0);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // Sends every byte but the last, 100 ms apart, so its initiate never completes. The loop
        // ends early when stop is set or a send fails.
        for (std::size_t i = 0; i < initiate.size() - 1 && !stop; ++i) {
            if (::send(trickling, &initiate[i], 1, MSG_NOSIGNAL) != 1) {
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    Conversation conversation;
    // The real client must still be served while all the idle peers are connected.
    const Result initiated = conversation.initiate("Svc", "T");
    ASSERT_TRUE(initiated.ok()) << initiated.detail;
    EXPECT_EQ(conversation.request("x").text, "T:x");
    stop = true;
    trickle.join();

    // The server hung up on every idle peer (after its ack for those that initiated).
    const std::string ack = wire::encode(wire::kAck, {});
    for (std::size_t i = 0; i < idle.size(); ++i) {
        // Odd peers get the ack for their initiate and then the hang-up; even peers get only the
        // hang-up.
        EXPECT_EQ(answerTo(idle[i], ""), i % 2 == 1 ? ack + "closed" : "closed") << i;
    }
    EXPECT_EQ(answerTo(trickling, ""), "closed");
    // Expects at least 41 drops: the 40 idle peers and the trickler.
    EXPECT_GE(running.server().droppedConnections(), 41);
}

TEST_F(DdeTest, OneServerPerServiceAndIdleServersEnd) {
    RunningServer running("KaventoBrowser", {"T"}, echo);
    ASSERT_TRUE(running.start());
    // A second server for the same service, spelled in another case, is turned away with
    // AlreadyServing.
    Server second("KAVENTOBROWSER", {"T"}, echo);
    const Server::ListenResult refused = second.listen();
    EXPECT_EQ(refused.status, Server::Listen::AlreadyServing) << refused.detail;
    Conversation conversation;
    ASSERT_TRUE(conversation.initiate("KaventoBrowser", "T").ok());
    EXPECT_TRUE(conversation.request("x").ok());

    Server idle("Idle", {"T"}, echo);
    ASSERT_EQ(idle.listen().status, Server::Listen::Listening);
    // With nobody connecting, serve() given a limit returns true by itself.
    EXPECT_TRUE(idle.serve(100ms)); // returns by itself
}

TEST_F(DdeTest, RefusesAFolderThatOthersCanUse) {
    // mkdir is masked by the umask, so chmod makes the folder exactly 0755.
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    Server server("Svc", {"T"}, echo);
    const Server::ListenResult refused = server.listen();
    EXPECT_EQ(refused.status, Server::Listen::Failed);
    // The refusal names the folder at fault.
    EXPECT_NE(refused.detail.find(folder_), std::string::npos) << refused.detail;
    Conversation conversation;
    const Result result = conversation.initiate("Svc", "T");
    // The client refuses the folder too, so this is Failed and not NoAnswer.
    EXPECT_EQ(result.status, Status::Failed) << result.detail;

    // Only root can hand the folder to another user.
    if (::geteuid() == 0) { // a private folder of another user
        ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
        EXPECT_EQ(server.listen().status, Server::Listen::Failed);
        EXPECT_EQ(conversation.initiate("Svc", "T").status, Status::Failed);
    }
}

TEST_F(DdeTest, ServerDropsPeersOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a server as another user";
    }
    // The server runs as "nobody" in its own folder; root can still reach the socket.
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    // base_ is opened to others so that the child, running as another user, can reach the folder
    // below it.
    ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
    // The pipe tells the parent when the child is listening, so the parent does not connect too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // The group must be set first, because after setuid drops root the process can no longer
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        Server server("Svc", {"T"}, echo);
        if (!server.listen().ok()) {
            ::_exit(4);
        }
        // The byte only wakes the parent; the count written is not used.
        [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
        // The child serves for 2 s and exits 0 only if it dropped exactly one connection. Exit
        // codes 3, 4 and 5 tell setup failures from a wrong count.
        server.serve(2s);
        ::_exit(server.droppedConnections() == 1 ? 0 : 5);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const int fd = connectRaw(socketPath("Svc"));
    ASSERT_GE(fd, 0);
    // root's connection comes from another user, so it is closed without an ack.
    EXPECT_EQ(answerTo(fd, wire::encode(wire::kInitiate, wire::initiatePayload("Svc", "T"))),
              "closed");
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without XDG_RUNTIME_DIR the folder lies in /tmp, where any user can make a folder of any name.
class DdeFallbackFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Each variable's old value, or its absence, is saved so that TearDown can restore it
        // exactly.
        for (const char* name : {"KAVENTO_DDE_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                       : std::nullopt);
        }
        ::unsetenv("KAVENTO_DDE_DIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("XDG_CACHE_HOME", (base_ + "/cache").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        for (const std::string& made : made_) {
            std::filesystem::remove_all(made, ignored);
        }
    }
    // A folder in use is removed with the test.
    std::string inUse() {
        const std::string folder = folderPath();
        // Only folders under /tmp are recorded for removal here.
        if (folder.starts_with("/tmp/")) {
            made_.push_back(folder);
        }
        return folder;
    }

    kavento::test::ScratchFolder scratch_{"kavento-dde-fallback"};
    const std::string base_ = scratch_.path();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::vector<std::string> made_;
};

TEST_F(DdeFallbackFolder, IsAFolderNoOtherUserCanMakeFirst) {
    // The name another user could guess and take, taken: a folder open to all.
    const std::string guessable = "/tmp/kavento-dde-" + std::to_string(::geteuid());
    struct stat st {};
    // The folder is made only if nothing, a link included (hence lstat), already has that name.
    // chmod undoes the umask so the folder really is open to all.
    if (::lstat(guessable.c_str(), &st) != 0 && ::mkdir(guessable.c_str(), 0777) == 0) {
        ::chmod(guessable.c_str(), 0777);
        made_.push_back(guessable);
    }
    {
        RunningServer running("Svc", {"T"}, echo);
        ASSERT_TRUE(running.start());
        const std::string folder = inUse();
        // The folder actually used is the guessable name plus a suffix.
        EXPECT_TRUE(folder.starts_with(guessable + "-")) << folder;
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Masking with 07777 also catches setuid, setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        Conversation conversation;
        ASSERT_TRUE(conversation.initiate("Svc", "T").ok());
        EXPECT_EQ(conversation.request("x").text, "T:x");
    }

    // A link that leads nowhere any more, or to a folder others may enter, is replaced.
    const std::string first = folderPath();
    std::filesystem::remove_all(first);
    Conversation conversation;
    // With the first folder gone and no server running, the client finds nobody.
    EXPECT_EQ(conversation.initiate("Svc", "T").status, Status::NoAnswer);
    {
        RunningServer running("Svc", {"T"}, echo);
        ASSERT_TRUE(running.start());
        const std::string second = inUse();
        // The new server takes a different folder from the removed one.
        EXPECT_NE(second, first);
        ASSERT_EQ(::chmod(second.c_str(), 0755), 0);
        // Once others may enter the folder, the client refuses it with Failed.
        EXPECT_EQ(conversation.initiate("Svc", "T").status, Status::Failed);
    }
    RunningServer running("Svc", {"T"}, echo);
    ASSERT_TRUE(running.start());
    // The third server replaces the opened folder with a private one, mode 0700 again.
    const std::string third = inUse();
    ASSERT_EQ(::lstat(third.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE(conversation.initiate("Svc", "T").ok());
}

TEST(DdeNames, SocketFileNamesAreSafeAndIgnoreCase) {
    // Service names are lower-cased and given ".sock".
    EXPECT_EQ(socketFileName("KaventoBrowser"), "kaventobrowser.sock");
    EXPECT_EQ(socketFileName("KAVENTOBROWSER"), socketFileName("kaventobrowser"));
    // "/" becomes %2f, a space %20 and "%" %25, so the name can never leave the folder.
    EXPECT_EQ(socketFileName("../a b/%"), "..%2fa%20b%2f%25.sock");
    EXPECT_EQ(socketFileName("IExplore"), "iexplore.sock");
}

} // namespace
