// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dde/dde_server.h"

#include "platform/dde/dde_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavento::dde {

namespace {

using Clock = std::chrono::steady_clock;

// Once this many clients are held, serve() gives poll a negative descriptor in the listen slot, so
// later clients wait in the kernel's listen queue, whose backlog is 16, until a place frees up.
constexpr std::size_t kMaxConnections = 32;
// A peer that does not read its replies is dropped once this much is waiting for it.
constexpr std::size_t kMaxPendingOutput = 2 * kMaxReplyFrame;

// A failed listen carries no text, only the detail that callers show.
Server::ListenResult listenFailure(std::string detail) {
    return Server::ListenResult{Server::Listen::Failed, {}, std::move(detail)};
}

} // namespace

// Per-client state. `in` holds received bytes not yet parsed into frames, and `out` holds encoded
// frames not yet sent. Until `initiated` is set, only an initiate frame is accepted. `topic` is
// the one the client chose and is passed to the handler for each request.
struct Server::Connection {
    int fd = -1;
    std::string in;
    std::string out;
    bool initiated = false;
    bool closing = false; // close once out is sent
    std::string topic;
    Clock::time_point heard; // accepted, or last complete frame handled or answered
    // The answer to the last request, still to come; later requests wait for it.
    std::shared_ptr<DeferredReply> pending;
};

Server::Server(std::string service, std::vector<std::string> topics, Handler handler)
    : service_(std::move(service))
    , topics_(std::move(topics))
    , handler_(std::move(handler)) {
    int pipeFds[2];
    // A non-blocking pipe means stop() never blocks on a full pipe and the drain loop in serve()
    // ends at EAGAIN. If the pipe cannot be made, wakeRead_ stays -1 and listen() refuses to
    // start.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
    }
}

Server::~Server() {
    for (const auto& connection : connections_) {
        ::close(connection->fd);
    }
    if (listenFd_ >= 0) {
        ::unlink(socketPath_.c_str()); // still ours: we hold the lock
        ::close(listenFd_);
    }
    // The lock is closed only after the socket file has been unlinked. A server that takes over
    // the service once the lock is free therefore cannot have its new socket removed by this one.
    for (const int fd : {lockFd_, wakeRead_, wakeWrite_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

Server::ListenResult Server::listen() {
    // A second call while listening returns the same result as a successful first call.
    if (listenFd_ >= 0) {
        return ListenResult{};
    }
    if (wakeRead_ < 0) {
        return listenFailure("cannot create the server's wake-up pipe");
    }
    // The initiate payload separates service and topic with NUL bytes, so a name that contains one
    // could never match.
    if (service_.empty() || service_.find('\0') != std::string::npos) {
        return listenFailure("a DDE service needs a name");
    }
    // Creates the folder when needed and refuses one that is not private to this user.
    const auto folder = privateFolder(true);
    if (!folder.ok()) {
        return listenFailure(folder.detail);
    }
    socketPath_ = folder.text + "/" + socketFileName(service_);
    // The path is copied with its terminating NUL, so its length must stay below the size of
    // sun_path.
    if (socketPath_.size() >= sizeof(sockaddr_un::sun_path)) {
        return listenFailure("the service name is too long: " + service_);
    }
    // The lock says who owns the service; the socket file alone may be left from a crash.
    lockFd_ =
        ::open((socketPath_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        return listenFailure("cannot open " + socketPath_ + ".lock: " + std::strerror(errno));
    }
    // LOCK_NB makes a lock held by a live server fail at once with EWOULDBLOCK, which becomes
    // AlreadyServing. The descriptor is closed on any failure, so a later listen() starts clean.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ListenResult result{busy ? Listen::AlreadyServing : Listen::Failed,
                            {},
                            busy ? service_ + " is already being served"
                                 : "cannot lock " + socketPath_ + ".lock: " + std::strerror(errno)};
        ::close(lockFd_);
        lockFd_ = -1;
        return result;
    }
    ::unlink(socketPath_.c_str());
    // The listening socket is non-blocking so that the accept loop ends with EAGAIN instead of
    // blocking serve().
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    // When socket() fails, fd is negative and the rest is skipped. errno then comes from whichever
    // step failed.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        // Unlinks any file that bind() may have made, then gives up the lock so another server can
        // try.
        ListenResult result =
            listenFailure("cannot listen on " + socketPath_ + ": " + std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(socketPath_.c_str());
        ::close(lockFd_);
        lockFd_ = -1;
        return result;
    }
    listenFd_ = fd;
    return ListenResult{};
}

// Writing one byte is all stop() does, which keeps it usable from a signal handler. A byte written
// before serve() stays in the pipe, and the next serve() returns at once.
void Server::stop() {
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
    }
}

void Server::acceptConnections() {
    // Accepts until the queue is empty or the connection limit is reached; anyone beyond stays
    // queued.
    while (connections_.size() < kMaxConnections) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return; // EAGAIN, or a failure that the next poll reports again
        }
        // Only peers running as this effective user are kept. A failed credential lookup gives -1,
        // which matches no uid, so that peer is dropped too.
        if (wire::peerUid(fd) != static_cast<long>(::geteuid())) {
            ::close(fd);
            ++dropped_;
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The idle clock starts at accept, so a client that connects and never sends anything is
        // dropped after idleConnectionLimit_.
        connection->heard = Clock::now();
        connections_.push_back(std::move(connection));
    }
}

bool Server::answer(Connection& connection, Reply reply) {
    // A reply longer than kMaxReplyFrame is replaced by a refusal, so no reply frame larger than
    // that is ever queued.
    if (reply.text.size() > kMaxReplyFrame) {
        reply = Reply{false, "the reply is too large"};
    }
    connection.out += wire::encode(reply.accepted ? wire::kData : wire::kRefused, reply.text);
    connection.heard = Clock::now(); // the time taken to answer is not the peer's
    // False when unsent output exceeds two full reply frames; the caller then drops the
    // connection.
    return connection.out.size() <= kMaxPendingOutput;
}

bool Server::finishDeferred(Connection& connection, bool timedOut) {
    // Moving the pointer out clears `pending` before anything else runs, so the handleFrames call
    // at the end can go on to the requests queued behind it. The local shared_ptr keeps the
    // DeferredReply alive while `finish` runs.
    const std::shared_ptr<DeferredReply> deferred = std::move(connection.pending);
    Reply reply;
    try {
        reply = deferred->finish ? deferred->finish(timedOut)
                                 : Reply{false, "the server gave no answer"};
    } catch (...) {
        reply = Reply{false, "the server failed to handle the request"};
    }
    // A deferred answer may not defer again; such a reply, like a missing `finish`, becomes a
    // refusal.
    if (reply.later) {
        reply = Reply{false, "the server gave no answer"};
    }
    // Then the requests that waited behind it.
    return answer(connection, std::move(reply)) && handleFrames(connection);
}

// Parses and handles as many complete frames from `in` as it can. It stops once the connection is
// closing, or once a reply is deferred, leaving later frames buffered. It returns false to have
// the connection dropped: an oversized frame, a protocol breach or too much unsent output.
bool Server::handleFrames(Connection& connection) {
    wire::Frame frame;
    while (!connection.closing && !connection.pending) {
        // An oversized length is caught from the header alone, before its payload is buffered.
        switch (wire::takeFrame(connection.in, kMaxRequestFrame, frame)) {
        case wire::Parse::Oversize:
            return false;
        case wire::Parse::NeedMore:
            return true;
        case wire::Parse::Complete:
            break;
        }
        connection.heard = Clock::now();
        if (!connection.initiated) {
            std::string service;
            std::string topic;
            // The first frame must be a well-formed initiate; anything else drops the client.
            if (frame.kind != wire::kInitiate ||
                !wire::parseInitiate(frame.payload, service, topic)) {
                return false;
            }
            // The service matches with ASCII case folded, so "Kavento" matches "kavento". Topics
            // must match exactly, so "System" does not match "system".
            const bool offered = wire::folded(service) == wire::folded(service_) &&
                                 std::find(topics_.begin(), topics_.end(), topic) != topics_.end();
            if (offered) {
                connection.initiated = true;
                connection.topic = topic;
                connection.out += wire::encode(wire::kAck, {});
            } else {
                connection.out += wire::encode(wire::kNack, "topic not offered");
                // After the Nack nothing more is parsed, and flush() closes the connection once
                // the Nack is sent.
                connection.closing = true;
            }
            continue;
        }
        if (frame.kind == wire::kTerminate) {
            // Terminate gets no reply; once `out` is empty, flush() returns false and the
            // connection is closed.
            connection.closing = true;
            continue;
        }
        if (frame.kind != wire::kRequest) {
            return false;
        }
        Reply reply;
        // A throwing handler costs only this request its answer and does not end serve().
        try {
            reply = handler_(connection.topic, frame.payload);
        } catch (...) {
            reply = Reply{false, "the server failed to handle the request"};
        }
        if (reply.later) {
            // poll ignores a negative descriptor, so such a deferral could only ever time out; the
            // request is refused at once instead.
            if (reply.later->ready < 0) {
                reply = Reply{false, "the server failed to handle the request"};
            } else {
                connection.pending = std::move(reply.later);
                // Frames still in `in` are handled when finishDeferred calls handleFrames again.
                return true;
            }
        }
        if (!answer(connection, std::move(reply))) {
            return false;
        }
    }
    return true;
}

// Sends as much as the socket takes without blocking. On EAGAIN it returns true with data left,
// and serve() then asks for POLLOUT. An error, or a zero-byte send, returns false. Once everything
// is sent, a closing connection returns false so that serve() closes it.
bool Server::flush(Connection& connection) {
    while (!connection.out.empty()) {
        const ssize_t n = ::send(connection.fd, connection.out.data(), connection.out.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            connection.out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return !connection.closing;
}

// Each round builds the poll set in a fixed layout: slot 0 for the wake pipe, slot 1 for the
// listener, then one slot per connection in order, then one slot per deferred reply in connection
// order. The handling pass indexes fds by that same layout.
bool Server::serve(std::chrono::milliseconds idleLimit) {
    if (listenFd_ < 0) {
        return false;
    }
    Clock::time_point lastActivity = Clock::now();
    std::vector<pollfd> fds;
    while (true) {
        Clock::time_point wakeAt = Clock::time_point::max();
        if (idleLimit > std::chrono::milliseconds::zero()) {
            wakeAt = lastActivity + idleLimit;
        }
        fds.clear();
        fds.push_back({wakeRead_, POLLIN, 0});
        // When full, new clients wait in the listen queue until a place is free.
        fds.push_back({connections_.size() < kMaxConnections ? listenFd_ : -1, POLLIN, 0});
        for (const auto& connection : connections_) {
            const short events =
                static_cast<short>(POLLIN | (connection->out.empty() ? 0 : POLLOUT));
            fds.push_back({connection->fd, events, 0});
            // A connection awaiting a deferred answer is woken by that answer's deadline, not by
            // its own idle limit.
            if (!connection->pending) {
                wakeAt = std::min(wakeAt, connection->heard + idleConnectionLimit_);
            }
        }
        // After the connections: what the deferred answers wait for, in connection order.
        for (const auto& connection : connections_) {
            if (connection->pending) {
                fds.push_back({connection->pending->ready, POLLIN, 0});
                wakeAt = std::min(wakeAt, connection->pending->deadline);
            }
        }
        int timeout = -1;
        if (wakeAt != Clock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now());
            // Adding 1 ms makes up for duration_cast truncating: with 0.4 ms left, the count is 0,
            // so poll gets 1 ms instead of waking early and spinning. The clamp keeps the timeout
            // non-negative, since a negative timeout would block forever, and keeps it within int.
            timeout = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 1 << 30));
        }
        // On EINTR every revents is still the 0 set above, so the pass below only checks deadlines
        // and idle limits.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            return false;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            // Draining the pipe keeps the next serve() from returning at once. Connections stay
            // open.
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            return false;
        }
        const Clock::time_point now = Clock::now();
        // Connections first, by their index in fds; new ones are added after.
        std::vector<bool> keep(connections_.size(), true);
        // Deferred slots start after the wake pipe, the listener and every connection.
        // connections_ has not changed since fds was built, because removal and accepting come
        // after this loop.
        std::size_t deferredSlot = connections_.size() + 2;
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            Connection& connection = *connections_[i];
            if (connection.pending) {
                // POLLHUP also counts as ready, since a hung-up descriptor will never become
                // readable.
                const bool ready = (fds[deferredSlot++].revents & (POLLIN | POLLHUP)) != 0;
                // finishDeferred may queue the answer and handle buffered requests. This
                // connection's socket is still read below in the same round.
                if (ready || now >= connection.pending->deadline) {
                    lastActivity = now;
                    if (!finishDeferred(connection, !ready)) {
                        keep[i] = false;
                        ++dropped_;
                        continue;
                    }
                }
            }
            const short revents = fds[i + 2].revents;
            if ((revents & POLLIN) != 0) {
                // One recv per round; anything left over shows up as POLLIN at the next poll.
                char chunk[16384];
                const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    keep[i] = false; // the peer left
                    continue;
                }
                if (n > 0) {
                    lastActivity = now;
                    connection.in.append(chunk, static_cast<std::size_t>(n));
                    // While a reply is deferred, handleFrames returns at once and the bytes stay
                    // buffered in `in`.
                    if (!handleFrames(connection)) {
                        keep[i] = false;
                        ++dropped_;
                        continue;
                    }
                }
            } else if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                keep[i] = false;
                continue;
            }
            // A closing connection with nothing left to send still goes through flush(), which
            // returns false, so it is closed.
            if (!connection.out.empty() || connection.closing) {
                keep[i] = flush(connection);
            }
            // A connection waiting for our answer is not idle.
            if (keep[i] && !connection.pending &&
                Clock::now() - connection.heard >= idleConnectionLimit_) {
                keep[i] = false;
                ++dropped_;
            }
        }
        // Erasing from the back keeps the indexes of entries still to be checked in `keep` valid.
        for (std::size_t i = connections_.size(); i-- > 0;) {
            if (!keep[i]) {
                ::close(connections_[i]->fd);
                connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Accepting comes after the removals so that freed places can be filled this round. When
        // the server was full, slot 1 held -1 and reports nothing.
        if ((fds[1].revents & POLLIN) != 0) {
            lastActivity = now;
            acceptConnections();
        }
        // Any received data, accept or finished deferral pushes lastActivity forward. Only a full
        // idleLimit without these makes serve() return true.
        if (idleLimit > std::chrono::milliseconds::zero() && now - lastActivity >= idleLimit) {
            return true;
        }
    }
}

} // namespace kavento::dde
