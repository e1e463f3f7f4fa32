// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dynamic data exchange between processes of one user, over Unix-domain sockets.
//
// A server offers one service name with a set of topics and answers item requests; a client
// opens a conversation with (service, topic) and requests items as text. Every service has
// one socket in a private per-user folder: KAVENTO_DDE_DIR when set, else
// $XDG_RUNTIME_DIR/kavento-dde, else a folder /tmp/kavento-dde-<uid>-XXXXXX under a random name
// (so that no other user can make it first), found through the link
// $XDG_CACHE_HOME/kavento/dde-<host> (~/.cache by default). The folder must belong to the user
// and be closed to everyone else (mode 0700); both ends refuse it otherwise. Each end also
// checks that the other runs as the same user.
//
// Wire format: frames of a 4-byte big-endian payload length, a 1-byte kind and the payload.
// The client opens with "initiate" ("KDDE1" NUL service NUL topic) and gets "ack" or "nack";
// then each "request" (the item) gets "data" (the reply text) or "refused" (a reason).
// A peer that breaks the format or sends an oversize frame is dropped.
//
// Service names compare without regard to ASCII case; topics and items compare exactly.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kavento::dde {

inline constexpr std::chrono::milliseconds kDefaultTimeout{5000};
// Largest frame a server accepts (initiate or request) and a client accepts (a reply).
inline constexpr std::size_t kMaxRequestFrame = 64 * 1024;
inline constexpr std::size_t kMaxReplyFrame = 1024 * 1024;

enum class Status {
    Ok,
    NoAnswer,   // no application answered the initiate: nobody serves that service and topic
    Refused,    // the server refused the request
    TimedOut,   // no reply within the time-out
    BrokenPeer, // the peer went away or broke the protocol during a conversation
    Failed,     // anything else: unsafe folder, bad arguments, system errors
};

// text: the reply of a successful request.
using Result = platform::BasicResult<Status>;

// The folder that holds the sockets, without creating or checking it (without
// XDG_RUNTIME_DIR, the link's target, or the link itself when it does not exist yet).
std::string folderPath();

enum class FolderStatus { Ok, Missing, Failed };
// Creates the folder when missing (create) and checks that it is private to this user.
// text: its path. With create false, a missing folder is Missing (and no detail).
platform::BasicResult<FolderStatus> privateFolder(bool create);

// The file name (without folder) of a service's socket: the lower-cased service name with
// every byte outside [a-z0-9._-] written as %HH, and ".sock" appended.
std::string socketFileName(std::string_view service);

} // namespace kavento::dde
