// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser_launcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/forms/text_box.h"
#include "platform/shell/start_program.h"
#include "platform/shell/url_bridge.h"
#include "query/form_state.h"
#include "ui/translate.h"

namespace kavento::ui {

std::string getregstring(registry::HKey rootkey, std::string_view subkey,
                         std::string_view valuename) {
    using namespace registry;
    std::string result;
    HKey key = 0;
    // Opened for reading only (KEY_READ), not with write rights: those are refused on the
    // system's keys for an ordinary user, which would make every value read empty.
    if (regOpenKeyEx(rootkey, std::string(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return result;
    std::array<std::uint8_t, kRegStringBufferSize> buffer{};
    std::uint32_t size = kRegStringBufferSize;
    std::uint32_t type = REG_NONE;
    if (regQueryValueEx(key, std::string(valuename).c_str(), nullptr, &type, buffer.data(),
                        &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        const auto* text = reinterpret_cast<const char*>(buffer.data());
        result.assign(text, strnlen(text, std::min<std::size_t>(size, buffer.size())));
    }
    regCloseKey(key);
    return result;
}

dde::Result DdeLink::setUp(std::string_view application, std::string_view topic) {
    return conversation_.initiate(application, topic, timeout);
}

dde::Result DdeLink::request(std::string_view item) {
    dde::Result reply = conversation_.request(item, timeout);
    if (reply.ok() && box_ != nullptr)
        box_->setText(
            QString::fromUtf8(reply.text.data(), static_cast<qsizetype>(reply.text.size()))
                .toStdU16String());
    return reply;
}

void waitKeepingWindowPainted(std::chrono::milliseconds duration) {
    if (duration <= std::chrono::milliseconds::zero())
        return;
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(duration);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// Service names compare without regard to ASCII case; other bytes stay as they are.
std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void reportBrowserFailure(const DdeLink& link) {
    QWidget* parent = link.textBox() != nullptr ? link.textBox()->form().window() : nullptr;
    forms::messageBox(translate("Form1", "Fatal error while communicating to browser"),
                      query::kMessageCaption, parent);
}

} // namespace

void openurl(std::string_view url, DdeLink& DDEText, const BrowserStartPacing& pacing) {
    using registry::HKEY_CLASSES_ROOT;
    // Read on every call, even when the browser answers and it is not needed.
    const std::string command = getregstring(HKEY_CLASSES_ROOT, shell::kHttpCommandKey, "");
    // Only the application part is upper-cased; the topic is used as stored.
    const std::string topic =
        upperCase(getregstring(HKEY_CLASSES_ROOT, shell::kHttpApplicationKey, "")) + "|" +
        getregstring(HKEY_CLASSES_ROOT, shell::kHttpTopicKey, "");
    const std::string item = std::string(url) + ",," + std::to_string(-1);
    const std::size_t bar = topic.find('|');
    const std::string_view application = std::string_view(topic).substr(0, bar);
    const std::string_view ddeTopic = std::string_view(topic).substr(bar + 1);

    // Set-ups retried after the first failed one; every call starts again at 0.
    std::int16_t counter = 0;
    std::chrono::milliseconds waited{0};
    while (true) {
        const dde::Result setUp = DDEText.setUp(application, ddeTopic);
        if (setUp.ok())
            break;
        if (setUp.status != dde::Status::NoAnswer || counter > 5) {
            reportBrowserFailure(DDEText);
            return;
        }
        if (counter == 0) {
            // A browser that cannot be started (no command registered, a missing program) will
            // not answer the retries either.
            if (!shell::startProgram(command).ok()) {
                reportBrowserFailure(DDEText);
                return;
            }
            counter = 1;
        } else {
            ++counter;
        }
        // A pause before each further try once the browser was started: retries one after
        // the other would all be spent before a browser that is starting could answer, and the
        // first click would fail. All waits of one call together stay within the limit.
        const std::chrono::milliseconds pause =
            std::max(std::min(pacing.step, pacing.limit - waited), std::chrono::milliseconds{0});
        if (pause > std::chrono::milliseconds::zero()) {
            if (pacing.wait)
                pacing.wait(pause);
            else
                waitKeepingWindowPainted(pause);
            waited += pause;
        }
    }
    if (!DDEText.request(item).ok())
        reportBrowserFailure(DDEText);
}

} // namespace kavento::ui
