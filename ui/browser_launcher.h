// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Module1: the two procedures behind the website link. getregstring reads one text value of
// the registry; openurl finds the default browser through the registry entries of "http",
// hands it the address by DDE and starts it from its registered command when no browser
// answers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dde/dde.h"
#include "platform/dde/dde_client.h"
#include "platform/registry/registry.h"

namespace kavento::forms {
class TextBox;
}

namespace kavento::ui {

// The bus page of the city's route-information website.
inline constexpr std::string_view kBusPageUrl =
    "http://www.kavento-guide.example/traffic/bus/index.asp";

// The message of a failure, as written (the program's language may say it otherwise).
inline constexpr std::u16string_view kBrowserFailureMessage =
    u"Fatal error while communicating to browser";

// Size of the buffer a value is read into, its terminating zero included.
inline constexpr std::uint32_t kRegStringBufferSize = 256;

// The text of a REG_SZ value (empty `valuename`: the key's default value), or an empty text
// when the key or value is missing or unreadable, the value is of another type, or it needs
// more than kRegStringBufferSize bytes with its terminating zero.
std::string getregstring(registry::HKey rootkey, std::string_view subkey,
                         std::string_view valuename);

// The DDE link of a text box: the client end of one conversation at a time, whose replies
// become the box's text. The conversation stays set up after a request; the next set-up
// replaces it.
class DdeLink {
public:
    DdeLink() = default;
    DdeLink(const DdeLink&) = delete;
    DdeLink& operator=(const DdeLink&) = delete;

    void setTextBox(forms::TextBox* box) { box_ = box; }
    forms::TextBox* textBox() const { return box_; }

    // Time-out of the set-up and of each request.
    std::chrono::milliseconds timeout = dde::kDefaultTimeout;

    // A manual link: set up now, no automatic updates.
    dde::Result setUp(std::string_view application, std::string_view topic);
    // Requests the item; the reply becomes the box's text.
    dde::Result request(std::string_view item);

private:
    forms::TextBox* box_ = nullptr;
    dde::Conversation conversation_;
};

// How openurl waits before each further set-up once it has started the browser, so that a
// browser that is still starting can answer.
struct BrowserStartPacing {
    std::chrono::milliseconds step{250};
    // All waits of one call together.
    std::chrono::milliseconds limit{2000};
    // Waits that long; empty: waitKeepingWindowPainted.
    std::function<void(std::chrono::milliseconds)> wait;
};

// Waits without taking the processor, while the windows keep repainting and timers run; the
// user's input waits until the caller is done, so no handler runs inside the caller.
void waitKeepingWindowPainted(std::chrono::milliseconds duration);

// Opens `url` in the default browser through the link of DDEText: one request whose item is
// the address followed by ",," and "-1". When no browser answers, starts the registered
// command once and tries again, 7 set-ups in all; every other failure, and the last of those
// tries, ends in the message kBrowserFailureMessage. Runs on the user-interface thread and
// blocks the window for the request (up to the link's time-out) and the bounded waits.
void openurl(std::string_view url, DdeLink& DDEText, const BrowserStartPacing& pacing = {});

} // namespace kavento::ui
