// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How one of the platform's own calls ended: starting a program, finding one, registering the
// bridge, the DDE folder and conversations, trusting a library. The emulated API (the registry's
// status codes, the component calls' HRESULTs) keeps the conventions of the calls it stands for.

#include <string>
#include <utility>

namespace kavento::platform {

// A status type lists its success first, so that a default result is a success and ok() reads
// the same for every kind of call.
template <typename Status>
struct BasicResult {
    Status status{};
    std::string text;   // what the call gives: a path, a reply, a report
    std::string detail; // what went wrong, for messages and logs

    bool ok() const { return status == Status{}; }
};

enum class Status { Ok, Failed };
using Result = BasicResult<Status>;

inline Result success(std::string text = {}) {
    return Result{Status::Ok, std::move(text), {}};
}

inline Result failure(std::string detail) {
    return Result{Status::Failed, {}, std::move(detail)};
}

} // namespace kavento::platform
