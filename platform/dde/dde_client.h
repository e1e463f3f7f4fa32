// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dde/dde.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kavento::dde {

// The client end of one conversation. Not copyable; closing it ends the conversation.
class Conversation {
public:
    Conversation() = default;
    ~Conversation();
    Conversation(Conversation&& other) noexcept;
    Conversation& operator=(Conversation&& other) noexcept;
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Ends any conversation this object had and opens one with (service, topic).
    // NoAnswer when nobody serves the service (no socket, nobody listening, the server went
    // away at once) or the server does not offer the topic; other statuses for every other
    // failure (TimedOut, BrokenPeer, Failed for an unsafe folder or a peer of another user).
    Result initiate(std::string_view service, std::string_view topic,
                    std::chrono::milliseconds timeout = kDefaultTimeout);

    // Requests an item. Ok with the reply text, Refused, TimedOut or BrokenPeer; after
    // TimedOut or BrokenPeer the conversation is over.
    Result request(std::string_view item, std::chrono::milliseconds timeout = kDefaultTimeout);

    void terminate();
    bool isOpen() const { return fd_ >= 0; }

private:
    void close();

    int fd_ = -1;
    std::string buffer_;
};

} // namespace kavento::dde
