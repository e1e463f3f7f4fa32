// kavento-url-bridge: serves WWW_OpenURL requests by handing addresses to xdg-open.
//
//   kavento-url-bridge [--idle-timeout SECONDS]   serve (what the http handler's command runs)
//   kavento-url-bridge register                   register the default http handler

#include "platform/dde/dde_server.h"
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

dde::Server* g_server = nullptr;

void onSignal(int) {
    if (g_server != nullptr) {
        g_server->stop();
    }
}

void logRefusal(const dde::Reply& reply) {
    if (!reply.accepted) {
        std::fprintf(stderr, "kavento-url-bridge: refused: %s\n", reply.text.c_str());
    }
}

int usage() {
    std::fprintf(stderr, "usage: kavento-url-bridge [--idle-timeout SECONDS]\n"
                         "       kavento-url-bridge register\n");
    return 2;
}

std::string ownPath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

int registerHandler() {
    std::string report;
    const int code = shell::registerHttpHandler(ownPath(), &report);
    std::fputs(report.c_str(), code == 0 ? stdout : stderr);
    return code;
}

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
    std::string error;
    switch (server.listen(&error)) {
    case dde::Server::Listen::AlreadyServing:
        return 0; // another bridge is serving; leave it be
    case dde::Server::Listen::Failed:
        std::fprintf(stderr, "kavento-url-bridge: %s\n", error.c_str());
        return 1;
    case dde::Server::Listen::Listening:
        break;
    }
    g_server = &server;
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

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "register") == 0) {
        return registerHandler();
    }
    std::chrono::milliseconds idleLimit = shell::kBridgeIdleLimit;
    if (argc == 3 && std::strcmp(argv[1], "--idle-timeout") == 0) {
        char* end = nullptr;
        const long seconds = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || seconds <= 0 || seconds > 86400) {
            return usage();
        }
        idleLimit = std::chrono::seconds(seconds);
    } else if (argc != 1) {
        return usage();
    }
    return serve(idleLimit);
}
