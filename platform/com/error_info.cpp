// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/error_info.h"

#include <exception>
#include <new>

namespace kavento::com {

namespace {
// Thread-local, so a description set on one thread is never seen by another.
thread_local std::optional<ErrorInfo> pending;
} // namespace

void setErrorInfo(ErrorInfo info) {
    pending = std::move(info);
}

std::optional<ErrorInfo> takeErrorInfo() {
    std::optional<ErrorInfo> info = std::move(pending);
    // Moving out of an optional leaves it engaged, so the reset is what actually clears the
    // pending info.
    pending.reset();
    return info;
}

void clearErrorInfo() {
    pending.reset();
}

HRESULT reportError(HRESULT code, std::string description, std::string source) {
    setErrorInfo(ErrorInfo{code, std::move(source), std::move(description)});
    return code;
}

std::string takeErrorText(HRESULT code) {
    const std::optional<ErrorInfo> info = takeErrorInfo();
    // Text is used only when the codes match and it is non-empty. A pending E_FAIL asked for as
    // E_POINTER gives the generic text, and the pending info is discarded either way.
    if (info && info->code == code && !info->description.empty())
        return info->description;
    return "The operation failed (" + describeHResult(code) + ").";
}

HRESULT errorFromCurrentException(std::string_view source) noexcept {
    HRESULT code = E_UNEXPECTED;
    const char* what = nullptr;
    try {
        // Rethrows the exception in flight to classify it, so this must run inside a catch block.
        // Since bad_alloc derives from std::exception, it has to be caught first.
        throw;
    } catch (const std::bad_alloc&) {
        code = E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        code = E_FAIL;
        what = e.what();
    } catch (...) {
    }
    // Building the text can itself throw, and this function is noexcept, so that failure is caught
    // here.
    try {
        std::string text(source);
        if (code == E_OUTOFMEMORY)
            text += " ran out of memory.";
        else if (what && *what)
            text += " failed: " + std::string(what) + ".";
        else
            text += " failed with an unexpected error.";
        reportError(code, std::move(text), std::string(source));
    } catch (...) {
        // No room left even for the text: the status alone tells.
        clearErrorInfo();
    }
    return code;
}

} // namespace kavento::com
