// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Framing shared by the DDE server and client (not part of the public interface).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavento::dde::wire {

enum Kind : std::uint8_t {
    kInitiate = 1,
    kAck = 2,
    kNack = 3,
    kRequest = 4,
    kData = 5,
    kRefused = 6,
    kTerminate = 7,
};

inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::string_view kMagic{"KDDE1"};

std::string encode(Kind kind, std::string_view payload);

struct Frame {
    Kind kind = kAck;
    std::string payload;
};

enum class Parse { Complete, NeedMore, Oversize };

// Takes one frame off the front of buffer when it is complete.
Parse takeFrame(std::string& buffer, std::size_t maxPayload, Frame& frame);

// Encodes / decodes the payload of an initiate frame.
std::string initiatePayload(std::string_view service, std::string_view topic);
bool parseInitiate(std::string_view payload, std::string& service, std::string& topic);

// Sends all of data on a blocking or non-blocking socket before the deadline.
enum class Io { Ok, TimedOut, Closed, Error };
Io sendAll(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline);

// Reads one frame before the deadline; Closed on end of stream or a reset, Error on a
// malformed or oversize frame.
Io readFrame(int fd, std::string& buffer, std::size_t maxPayload,
             std::chrono::steady_clock::time_point deadline, Frame& frame);

// The uid of the process at the other end of a connected Unix socket, or -1.
long peerUid(int fd);

std::string folded(std::string_view text);

} // namespace kavento::dde::wire
