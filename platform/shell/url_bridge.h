// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The URL bridge: a small DDE server that a program can talk to as to a web browser. It
// takes "open this address" requests on the topic WWW_OpenURL and hands http and https
// addresses to the desktop's opener (xdg-open). The registration of the default http
// handler points the http protocol's registry entries at it.

#include "platform/dde/dde_server.h"
#include "platform/result.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kavento::shell {

inline constexpr std::string_view kBridgeService = "KaventoBrowser";
inline constexpr std::string_view kBridgeTopic = "WWW_OpenURL";
inline constexpr std::chrono::minutes kBridgeIdleLimit{10};
inline constexpr std::string_view kOpener = "xdg-open";
// How long a request waits for the opener's exit status. The opener ends at once when it has
// handed the address on or failed; one still running after this long holds a browser that has
// the address. Well within the time a client gives a request (dde::kDefaultTimeout).
inline constexpr std::chrono::milliseconds kOpenerPatience{3000};

inline constexpr std::string_view kHttpCommandKey = "http\\shell\\open\\command";
inline constexpr std::string_view kHttpApplicationKey = "http\\shell\\open\\ddeexec\\Application";
inline constexpr std::string_view kHttpTopicKey = "http\\shell\\open\\ddeexec\\Topic";

// The address of a request item: the text before the first ",," (the rest are extras such
// as a window number).
std::string_view addressOfItem(std::string_view item);

// Whether an address may go to the opener: an http:// or https:// address (scheme in any
// case) with a host part and none of the characters an address never holds unencoded
// (blanks, control characters, " < > \ ^ ` { | }). Otherwise a failure with the reason.
platform::Result checkWebAddress(std::string_view address);

// Answers one request: checks the address and starts the opener (kOpener, looked up on PATH)
// with it as its only argument. The answer comes later, from the opener's exit status: 0 is
// "opened", any other status or a signal a refusal that names it; an opener still running
// after `patience` counts as opened. Other requests are served meanwhile.
dde::Reply openAddress(const std::string& item,
                       std::chrono::milliseconds patience = kOpenerPatience);

// The http handler's command line that starts the bridge at bridgePath.
std::string bridgeCommand(const std::string& bridgePath);

// Writes the default http handler's entries under HKEY_CLASSES_ROOT where they are missing,
// as a registering tool: the command line that starts the bridge at bridgePath, the
// bridge's service name and topic. Entries that name another program are kept, except a
// command of a Kavento bridge that no longer exists (a moved or deleted installation): that
// stale entry is replaced, with its service and topic. text: the report, a line for each entry
// written, replaced or kept, and on failure a last line with the reason (also the detail).
platform::Result registerHttpHandler(const std::string& bridgePath);

// Removes exactly the entries registerHttpHandler wrote for the bridge at bridgePath: the
// command when it starts that bridge, the service and topic unless the command left starts
// another Kavento bridge, and the keys those leave empty. Everything else stays as it is, and
// so does the machine-wide registration (unless the process works on the machine layer).
// text: the report of what was removed and kept, as for registerHttpHandler.
platform::Result unregisterHttpHandler(const std::string& bridgePath);

} // namespace kavento::shell
