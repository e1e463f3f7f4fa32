// SPDX-License-Identifier: GPL-3.0-or-later
// kavento-url-bridge: serves WWW_OpenURL requests by handing addresses to xdg-open, and
// registers itself as the default http handler of the Kavento registry (see kUsage).

#include "platform/dde/dde_server.h"
#include "platform/registry/registry.h"
#include "platform/shell/url_bridge.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

using namespace kavento;

// Set only around server.serve, so a signal before or after it finds null and does nothing.
dde::Server* g_server = nullptr;

// Installed for SIGTERM, SIGINT and SIGHUP; stopping the server lets serve return 0.
void onSignal(int) {
    if (g_server != nullptr) {
        g_server->stop();
    }
}

// Only refusals are logged; accepted replies stay silent.
void logRefusal(const dde::Reply& reply) {
    if (!reply.accepted) {
        std::fprintf(stderr, "kavento-url-bridge: refused: %s\n", reply.text.c_str());
    }
}

constexpr const char* kUsage =
    "usage: kavento-url-bridge [--idle-timeout SECONDS]\n"
    "       kavento-url-bridge register [--machine]\n"
    "       kavento-url-bridge unregister [--machine]\n"
    "       kavento-url-bridge --help | --version\n"
    "\n"
    "Opens web addresses for Kavento: without a command it serves requests to open an http or\n"
    "https address (DDE service KaventoBrowser, topic WWW_OpenURL) by handing them to xdg-open,\n"
    "and ends after 10 minutes (or SECONDS) without requests. Kavento starts it when its website\n"
    "link is clicked.\n"
    "\n"
    "  register     makes this bridge the http handler of the Kavento registry where none is\n"
    "               set, and replaces an entry of a bridge that no longer exists; an entry\n"
    "               naming another program is kept\n"
    "  unregister   removes exactly the entries naming this bridge\n"
    "  --machine    works on the machine-wide registry file installed with Kavento instead of\n"
    "               the user's (needs write access to it)\n"
    "\n"
    "Only Kavento's own registry is changed, never the desktop's choice of web browser.\n";

// Exit code 2 marks a malformed command line, apart from 1 for failures.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The bridge's own path, read from /proc/self/exe; empty when the link cannot be read, which
// checkBridgePath then refuses.
std::string ownPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// With --machine, fails when no machine registry file exists, else limits changes to the machine
// layer first; the report goes to stdout on success and stderr on failure, exit code 0 or 1.
int changeRegistration(bool unregister, bool machine) {
    if (machine) {
        if (registry::machineRegistryFilePath().empty()) {
            std::fprintf(stderr, "kavento-url-bridge: no machine-wide registry file is installed "
                                 "with this program\n");
            return 1;
        }
        registry::setMachineLayerOnly(true);
    }
    const platform::Result done = unregister ? shell::unregisterHttpHandler(ownPath())
                                             : shell::registerHttpHandler(ownPath());
    std::fputs(done.text.c_str(), done.ok() ? stdout : stderr);
    return done.ok() ? 0 : 1;
}

// The request handler wraps a deferred reply's finish, so a refusal that only comes later from the
// opener's exit is logged as well as an immediate one.
int serve(std::chrono::milliseconds idleLimit) {
    dde::Server server(std::string(shell::kBridgeService), {std::string(shell::kBridgeTopic)},
                       [](const std::string&, const std::string& item) {
                           dde::Reply reply = shell::openAddress(item);
                           if (reply.later) {
                               reply.later->finish =
                                   [finish = std::move(reply.later->finish)](bool timedOut) {
                                       dde::Reply late = finish(timedOut);
                                       logRefusal(late);
                                       return late;
                                   };
                           } else {
                               logRefusal(reply);
                           }
                           return reply;
                       });
    // Someone who started it by hand is told what it does; started by Kavento, it stays quiet.
    const bool byHand = ::isatty(STDERR_FILENO) == 1;
    const dde::Server::ListenResult listening = server.listen();
    // Another bridge already serving is not an error here: this one exits 0 and leaves the
    // requests to it.
    switch (listening.status) {
    case dde::Server::Listen::AlreadyServing:
        if (byHand) {
            std::fputs("kavento-url-bridge: another bridge is already serving; this one ends\n",
                       stderr);
        }
        return 0; // another bridge is serving; leave it be
    case dde::Server::Listen::Failed:
        std::fprintf(stderr, "kavento-url-bridge: %s\n", listening.detail.c_str());
        return 1;
    case dde::Server::Listen::Listening:
        break;
    }
    if (byHand) {
        std::fprintf(stderr,
                     "kavento-url-bridge: serving requests to open web addresses (service %s, "
                     "topic %s) until %lld s without one; Ctrl+C ends it. "
                     "kavento-url-bridge --help tells more.\n",
                     std::string(shell::kBridgeService).c_str(),
                     std::string(shell::kBridgeTopic).c_str(),
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::seconds>(idleLimit).count()));
    }
    // g_server is set before the handlers are installed and cleared once serve returns, before
    // server goes out of scope.
    g_server = &server;
    // No flags and an empty sa_mask: only onSignal is set.
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    server.serve(idleLimit);
    g_server = nullptr;
    return 0;
}

} // namespace

// Accepted shapes: --help, -h or --version alone; register or unregister with an optional
// --machine; --idle-timeout N; or no argument. Anything else prints usage and exits 2.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("kavento-url-bridge " KAVENTO_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc >= 2 &&
        (std::strcmp(argv[1], "register") == 0 || std::strcmp(argv[1], "unregister") == 0)) {
        // Only --machine is accepted as a third word; argv[1][0] tells the commands apart, since
        // only unregister starts with u.
        const bool machine = argc == 3 && std::strcmp(argv[2], "--machine") == 0;
        if (argc > 3 || (argc == 3 && !machine)) {
            return usage();
        }
        return changeRegistration(argv[1][0] == 'u', machine);
    }
    std::chrono::milliseconds idleLimit = shell::kBridgeIdleLimit;
    if (argc == 3 && std::strcmp(argv[1], "--idle-timeout") == 0) {
        char* end = nullptr;
        const long seconds = std::strtol(argv[2], &end, 10);
        // Only a whole decimal number from 1 to 86400 is taken; "", "10s" or "0" print usage.
        if (end == argv[2] || *end != '\0' || seconds <= 0 || seconds > 86400) {
            return usage();
        }
        idleLimit = std::chrono::seconds(seconds);
    } else if (argc != 1) {
        return usage();
    }
    return serve(idleLimit);
}
