// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kavento::test {

// Whether process `pid` is waiting for a file lock right now, as /proc/locks shows it: a waiter's
// line has "->" after its number ("1: -> FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF").
inline bool waitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, access, owner;
        fields >> number >> arrow >> kind >> advisory >> access >> owner;
        if (arrow == "->" && owner == std::to_string(pid)) {
            return true;
        }
    }
    return false;
}

// Waits until `pid` waits for a lock or `done()` holds, at most `limit`. Returns whether it waits.
template <class Done>
bool untilWaitingForALock(pid_t pid, Done done,
                          std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (waitsForALock(pid)) {
            return true;
        }
        if (done()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace kavento::test
