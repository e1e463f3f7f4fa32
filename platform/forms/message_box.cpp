// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/message_box.h"

#include <mutex>

#include <QMessageBox>

#include "platform/forms/qt_text.h"

namespace kavento::forms {

namespace {

// Guards the one hook that every thread setting or reading it shares.
std::mutex hookMutex;
// A function-local static, so the hook is built on first use whatever order other statics are
// built in.
MessageBoxHook& currentHook() {
    static MessageBoxHook hook;
    return hook;
}

} // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
    const std::lock_guard lock(hookMutex);
    MessageBoxHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

void messageBox(std::u16string_view text, std::u16string_view caption, QWidget* parent) {
    MessageBoxHook hook;
    {
        const std::lock_guard lock(hookMutex);
        // The hook is copied under the lock and called after the lock is released, so a hook that
        // sets another hook does not wait on the mutex it holds.
        hook = currentHook();
    }
    if (hook) {
        hook(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, toQString(caption), toQString(text), QMessageBox::Ok,
                    parent);
    // Plain text, so that any markup characters in the text show as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace kavento::forms
