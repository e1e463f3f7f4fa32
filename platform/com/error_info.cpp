#include "platform/com/error_info.h"

namespace kavento::com {

namespace {
thread_local std::optional<ErrorInfo> pending;
} // namespace

void setErrorInfo(ErrorInfo info) {
    pending = std::move(info);
}

std::optional<ErrorInfo> takeErrorInfo() {
    std::optional<ErrorInfo> info = std::move(pending);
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
    if (info && info->code == code && !info->description.empty())
        return info->description;
    return "The operation failed (" + describeHResult(code) + ").";
}

} // namespace kavento::com
