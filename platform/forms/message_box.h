// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace kavento::forms {

// Shows a message box: the text (plain, never read as markup), an OK button only, no icon and
// the given caption; modal, it returns when the user closes it.
//
// While a hook is set, the box is not shown: the hook receives text and caption instead and
// the call returns at once (for tests, which must not run a modal loop).
void messageBox(std::u16string_view text, std::u16string_view caption, QWidget* parent = nullptr);

using MessageBoxHook = std::function<void(std::u16string_view text, std::u16string_view caption)>;

// Sets the process-wide hook (an empty function: show real boxes again); returns the one set
// before.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// Sets a hook for the life of the object and restores the previous one after.
class ScopedMessageBoxHook {
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook)
        : previous_(setMessageBoxHook(std::move(hook))) {}
    ~ScopedMessageBoxHook() { setMessageBoxHook(std::move(previous_)); }
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

private:
    MessageBoxHook previous_;
};

} // namespace kavento::forms
