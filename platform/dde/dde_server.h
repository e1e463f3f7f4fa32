// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dde/dde.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::dde {

// A connection that sends no complete frame for this long, while no answer of ours is on its way
// to it, is dropped: it only holds one of the server's few places. A client asks at once after it
// connects, so this is plenty.
inline constexpr std::chrono::milliseconds kConnectionIdleLimit{3000};

struct Reply;

// A reply that is not known yet. The server keeps serving the other connections (this one's
// further requests wait) until `ready` can be read or the deadline has passed, then sends what
// `finish` gives: finish(false) once ready, finish(true) at the deadline.
struct DeferredReply {
    int ready = -1;
    std::chrono::steady_clock::time_point deadline;
    std::function<Reply(bool timedOut)> finish;
};

struct Reply {
    Reply() = default;
    Reply(bool accepted, std::string text)
        : accepted(accepted)
        , text(std::move(text)) {}
    // An answer that comes later.
    explicit Reply(std::shared_ptr<DeferredReply> deferred)
        : later(std::move(deferred)) {}

    bool accepted = true;
    std::string text; // the reply, or the reason of a refusal
    // Set by a handler that answers later; accepted and text are then not used.
    std::shared_ptr<DeferredReply> later;
};

// Serves one service name with a fixed set of topics. Connections are served one frame at a
// time on the thread that calls serve(); the handler runs there too. It serves at most 32
// connections at once; further clients wait to be accepted until a place is free, which a
// connection gives up by ending or by sending nothing for the idle limit.
class Server {
public:
    using Handler = std::function<Reply(const std::string& topic, const std::string& item)>;

    Server(std::string service, std::vector<std::string> topics, Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    enum class Listen { Listening, AlreadyServing, Failed };
    using ListenResult = platform::BasicResult<Listen>;
    // Creates the private folder when needed and starts listening. AlreadyServing when
    // another server holds the service.
    ListenResult listen();

    // Serves until stop() or until nothing arrived for idleLimit (zero: no limit).
    // Returns true when it stopped for being idle.
    bool serve(std::chrono::milliseconds idleLimit = std::chrono::milliseconds::zero());

    // Ends serve(); safe from any thread and from a signal handler.
    void stop();

    // Connections accepted and dropped so far (for diagnostics and tests).
    int droppedConnections() const { return dropped_.load(); }

    // How long a connection may go without sending a complete frame; set before serve().
    void setIdleConnectionLimit(std::chrono::milliseconds limit) { idleConnectionLimit_ = limit; }

private:
    struct Connection;
    void acceptConnections();
    bool handleFrames(Connection& connection);
    bool answer(Connection& connection, Reply reply);
    bool finishDeferred(Connection& connection, bool timedOut);
    bool flush(Connection& connection);

    std::string service_;
    std::vector<std::string> topics_;
    Handler handler_;
    std::string socketPath_;
    int listenFd_ = -1;
    int lockFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<int> dropped_{0};
    std::chrono::milliseconds idleConnectionLimit_ = kConnectionIdleLimit;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace kavento::dde
