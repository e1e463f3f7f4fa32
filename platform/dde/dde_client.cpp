// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dde/dde_client.h"

#include "platform/dde/dde_wire.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace kavento::dde {

namespace {

using Clock = std::chrono::steady_clock;

Result failure(Status status, std::string detail) {
    return Result{status, std::string(), std::move(detail)};
}

// Connects before the deadline. NoAnswer when nobody listens there.
Result connectTo(int fd, const std::string& path, Clock::time_point deadline) {
    // Copies the terminating NUL too; initiate has already checked that the path fits in sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return {};
    }
    // A missing socket file and a file nobody listens on both mean that no server is running.
    if (errno == ENOENT || errno == ECONNREFUSED) {
        return failure(Status::NoAnswer, "no application serves " + path);
    }
    // The socket is non-blocking, so a full backlog shows up as EAGAIN; only that case is retried,
    // every 10 ms.
    if (errno != EAGAIN && errno != EINPROGRESS) {
        return failure(Status::Failed, "cannot connect to " + path + ": " + std::strerror(errno));
    }
    // A Unix socket refuses at once when its backlog is full; a busy server is asked again
    // until the deadline.
    while (Clock::now() < deadline) {
        ::usleep(10000);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return {};
        }
        if (errno != EAGAIN) {
            return errno == ENOENT || errno == ECONNREFUSED
                       ? failure(Status::NoAnswer, "no application serves " + path)
                       : failure(Status::Failed,
                                 "cannot connect to " + path + ": " + std::strerror(errno));
        }
    }
    // Reached only when every retry found the backlog full until the deadline.
    return failure(Status::TimedOut, "the application serving " + path + " is too busy");
}

} // namespace

Conversation::~Conversation() {
    // Closes without sending a terminate frame; a peer is told only through terminate().
    close();
}

// The moved-from object gets -1, so its destructor leaves the socket open; bytes already read into
// buffer_ move along with it.
Conversation::Conversation(Conversation&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , buffer_(std::move(other.buffer_)) {}

Conversation& Conversation::operator=(Conversation&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

// Clearing the buffer keeps leftover bytes of an ended conversation from being read as a reply in
// the next one.
void Conversation::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
}

void Conversation::terminate() {
    if (fd_ >= 0) {
        // The deadline is already due, so the send is one best-effort attempt whose result is
        // ignored before closing.
        wire::sendAll(fd_, wire::encode(wire::kTerminate, {}), Clock::now());
    }
    close();
}

Result Conversation::initiate(std::string_view service, std::string_view topic,
                              std::chrono::milliseconds timeout) {
    // Any open conversation is ended first; one deadline then covers connecting, sending the
    // initiate and reading the answer.
    terminate();
    const Clock::time_point deadline = Clock::now() + timeout;
    if (service.empty()) {
        return failure(Status::NoAnswer, "no application serves an empty service name");
    }
    // The initiate payload separates its fields with NUL, so names containing NUL cannot be sent;
    // the 16 bytes leave room for the fixed parts of the frame.
    if (service.find('\0') != std::string_view::npos ||
        topic.find('\0') != std::string_view::npos ||
        service.size() + topic.size() + 16 > kMaxRequestFrame) {
        return failure(Status::Failed, "the service or topic name is not usable");
    }
    // A client never creates the folder; if it is missing, no server has made it yet.
    const auto folder = privateFolder(false);
    if (folder.status == FolderStatus::Missing) {
        return failure(Status::NoAnswer, "no application serves DDE here yet");
    }
    if (!folder.ok()) {
        return failure(Status::Failed, folder.detail);
    }
    const std::string path = folder.text + "/" + socketFileName(service);
    // The path needs one more byte for its terminating NUL.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        return failure(Status::Failed, "the service name is too long: " + std::string(service));
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return failure(Status::Failed,
                       std::string("cannot create a socket: ") + std::strerror(errno));
    }
    // Stored at once so that close() on every failure path below releases the socket.
    fd_ = fd;
    Result connected = connectTo(fd, path, deadline);
    if (!connected.ok()) {
        close();
        return connected;
    }
    // A peer running under another user is dropped before any data is sent.
    if (wire::peerUid(fd) != static_cast<long>(::geteuid())) {
        close();
        return failure(Status::Failed, "the application serving " + path +
                                           " runs as another user; not talking to it");
    }
    const wire::Io sent = wire::sendAll(
        fd, wire::encode(wire::kInitiate, wire::initiatePayload(service, topic)), deadline);
    wire::Frame reply;
    const wire::Io read =
        sent == wire::Io::Ok ? wire::readFrame(fd, buffer_, kMaxReplyFrame, deadline, reply) : sent;
    switch (read) {
    case wire::Io::Ok:
        break;
    case wire::Io::Closed: // went away before answering: as good as no answer
        close();
        return failure(Status::NoAnswer, "the application serving " + path + " did not answer");
    case wire::Io::TimedOut:
        close();
        return failure(Status::TimedOut,
                       "the application serving " + path + " did not answer in time");
    case wire::Io::Error:
        close();
        return failure(Status::BrokenPeer,
                       "the application serving " + path + " sent something that is not DDE");
    }
    // After an ack the socket stays open in fd_ for requests; every other reply closes it.
    if (reply.kind == wire::kAck) {
        return {};
    }
    close();
    if (reply.kind == wire::kNack) {
        return failure(Status::NoAnswer,
                       std::string(service) + " does not offer the topic " + std::string(topic));
    }
    return failure(Status::BrokenPeer, "unexpected answer to the initiate from " + path);
}

Result Conversation::request(std::string_view item, std::chrono::milliseconds timeout) {
    if (fd_ < 0) {
        return failure(Status::Failed, "no conversation is open");
    }
    if (item.size() > kMaxRequestFrame) {
        return failure(Status::Failed, "the item is too long to request");
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    // Requests on one conversation are answered in order, so each reply read here belongs to this
    // request.
    const wire::Io sent = wire::sendAll(fd_, wire::encode(wire::kRequest, item), deadline);
    wire::Frame reply;
    const wire::Io read = sent == wire::Io::Ok
                              ? wire::readFrame(fd_, buffer_, kMaxReplyFrame, deadline, reply)
                              : sent;
    if (read == wire::Io::TimedOut) {
        close(); // a late reply would answer the next request
        return failure(Status::TimedOut, "no reply within the time-out");
    }
    if (read != wire::Io::Ok) {
        close();
        return failure(Status::BrokenPeer, read == wire::Io::Closed
                                               ? "the server ended the conversation"
                                               : "the server broke the protocol");
    }
    // The reply payload becomes the result's text.
    if (reply.kind == wire::kData) {
        return Result{Status::Ok, std::move(reply.payload), {}};
    }
    // A refusal ends only this request; the conversation stays open for further requests.
    if (reply.kind == wire::kRefused) {
        return failure(Status::Refused, reply.payload.empty() ? "the request was refused"
                                                              : std::move(reply.payload));
    }
    // Any other frame kind means the peer broke the protocol, so the conversation is closed.
    close();
    return failure(Status::BrokenPeer, "unexpected reply to a request");
}

} // namespace kavento::dde
