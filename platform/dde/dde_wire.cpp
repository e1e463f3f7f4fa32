// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dde/dde_wire.h"

#include "platform/dde/dde.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavento::dde {

namespace wire {

namespace {

// A passed deadline gives 0, so poll returns at once. Truncation can end the wait just under a
// millisecond early, which callers report as a timeout.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        // After EINTR the remaining time is recomputed from the deadline, so repeated signals do
        // not extend the wait.
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true; // let the following call report the error
        }
    }
}

} // namespace

// A frame is a four-byte big-endian payload length, one kind byte and then the payload. For
// example, kind k with payload "abc" becomes the bytes 00 00 00 03 k a b c.
std::string encode(Kind kind, std::string_view payload) {
    std::string frame;
    frame.reserve(kHeaderSize + payload.size());
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame += static_cast<char>((size >> shift) & 0xFF);
    }
    frame += static_cast<char>(kind);
    frame += payload;
    return frame;
}

// Takes at most one frame from the front of the buffer and leaves the rest for the next call. On
// NeedMore or Oversize the buffer is untouched, and Oversize is decided from the length field
// alone.
Parse takeFrame(std::string& buffer, std::size_t maxPayload, Frame& frame) {
    if (buffer.size() < kHeaderSize) {
        return Parse::NeedMore;
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        size = (size << 8) | static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
    }
    if (size > maxPayload) {
        return Parse::Oversize;
    }
    if (buffer.size() < kHeaderSize + size) {
        return Parse::NeedMore;
    }
    frame.kind = static_cast<Kind>(static_cast<unsigned char>(buffer[4]));
    frame.payload = buffer.substr(kHeaderSize, size);
    buffer.erase(0, kHeaderSize + size);
    return Parse::Complete;
}

// The payload is kMagic, a NUL, the service, a NUL and then the topic.
std::string initiatePayload(std::string_view service, std::string_view topic) {
    std::string payload(kMagic);
    payload += '\0';
    payload += service;
    payload += '\0';
    payload += topic;
    return payload;
}

// Accepts only kMagic followed by a NUL, then exactly one more NUL. So neither the service nor the
// topic can contain a NUL, though either may be empty.
bool parseInitiate(std::string_view payload, std::string& service, std::string& topic) {
    if (!payload.starts_with(kMagic) || payload.size() <= kMagic.size() ||
        payload[kMagic.size()] != '\0') {
        return false;
    }
    payload.remove_prefix(kMagic.size() + 1);
    const std::size_t split = payload.find('\0');
    if (split == std::string_view::npos ||
        payload.find('\0', split + 1) != std::string_view::npos) {
        return false;
    }
    service = payload.substr(0, split);
    topic = payload.substr(split + 1);
    return true;
}

// MSG_NOSIGNAL makes a vanished peer give EPIPE instead of raising SIGPIPE. On EAGAIN it waits for
// POLLOUT until the deadline and then retries the remainder.
Io sendAll(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline) || std::chrono::steady_clock::now() >= deadline) {
                return Io::TimedOut;
            }
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? Io::Closed : Io::Error;
    }
    return Io::Ok;
}

// Bytes already buffered are parsed before any wait, so a frame that arrived with an earlier read
// is returned at once. Bytes past the returned frame stay in the buffer.
Io readFrame(int fd, std::string& buffer, std::size_t maxPayload,
             std::chrono::steady_clock::time_point deadline, Frame& frame) {
    while (true) {
        switch (takeFrame(buffer, maxPayload, frame)) {
        case Parse::Complete:
            return Io::Ok;
        case Parse::Oversize:
            return Io::Error;
        case Parse::NeedMore:
            break;
        }
        if (!waitFor(fd, POLLIN, deadline)) {
            return Io::TimedOut;
        }
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            return Io::Closed;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return Io::TimedOut;
            }
            continue;
        }
        return errno == ECONNRESET ? Io::Closed : Io::Error;
    }
}

// SO_PEERCRED reports the credentials of the process on the other end of the socket. -1 stands for
// failure because it is no valid uid.
long peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return -1;
    }
    return static_cast<long>(credentials.uid);
}

// Folds only ASCII letters; every other byte, including those of 0x80 and above, is kept as it is.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace wire

// Folds the service name, then writes every byte outside [a-z0-9._-] as "%" and two lowercase hex
// digits, so "My App" becomes "my%20app.sock". Since "%" itself becomes %25, different folded
// names always give different file names.
std::string socketFileName(std::string_view service) {
    std::string name;
    for (const char c : wire::folded(service)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
            name += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
            name += hex;
        }
    }
    return name + ".sock";
}

} // namespace kavento::dde
