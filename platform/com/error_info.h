// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace kavento::com {

// The description that goes with a failure, kept per thread until the caller takes it (the
// platform's error-info mechanism). A failing call sets it just before it returns its status;
// a caller that wants a text for the user takes it right after the failing call.
struct ErrorInfo {
    HRESULT code = S_OK;
    std::string source;      // who failed: a ProgID, a member name, a file
    std::string description; // a complete sentence for the user (UTF-8)
};

void setErrorInfo(ErrorInfo info);
// Returns the pending description and clears it.
std::optional<ErrorInfo> takeErrorInfo();
void clearErrorInfo();

// Sets the error info and returns `code`, for `return reportError(...)`.
HRESULT reportError(HRESULT code, std::string description, std::string source = {});

// The text for the user about a failure that just happened: the pending description when it
// belongs to `code`, else a generic text for the status. Takes the pending description.
std::string takeErrorText(HRESULT code);

// For a catch block: the exception in flight as a status with its description (E_OUTOFMEMORY,
// E_FAIL with the exception's text, E_UNEXPECTED for anything else), `source` naming the entry
// point it reached.
HRESULT errorFromCurrentException(std::string_view source) noexcept;

// Runs the body of an entry point of a component or of this layer. The description of an
// earlier failure is cleared first, so a call that succeeds leaves none behind and a failure
// never carries an older one's text; and no exception leaves: it becomes a status with error
// info, since it must not cross into a library built on its own.
template <typename F>
HRESULT guardedCall(std::string_view source, F&& body) noexcept {
    clearErrorInfo();
    try {
        return body();
    } catch (...) {
        return errorFromCurrentException(source);
    }
}

} // namespace kavento::com
