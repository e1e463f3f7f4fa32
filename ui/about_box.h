// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "platform/forms/form.h"

namespace kavento::forms {
class CommandButton;
class Image;
class Label;
} // namespace kavento::forms

namespace kavento::ui {

// frmabout, the about box: a small window of its own that names the program and its version.
// Modeless and without an owner window, so the main window stays usable and an open box keeps
// the program running after the main window closed. "确定" or the close box closes it.
class AboutBox final {
public:
    AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    forms::Form& form() { return form_; }

    // Shows the box centred on the screen (the first time), or brings it to the front.
    void show();

    void Form_Load();
    void Command1_Click();

    // Runs once the box has been closed, by "确定" or its close box. The box must not be
    // destroyed inside this call: it comes from the window's own closing.
    std::function<void()> onClosed;

    forms::Label* Label1 = nullptr;
    forms::Label* Label8 = nullptr;
    forms::CommandButton* Command1 = nullptr;
    // The free space: the program's icon and one line about it.
    forms::Image* Image1 = nullptr;
    forms::Label* Label2 = nullptr;

private:
    forms::Form form_;
    bool shown_ = false;
    bool frameSeen_ = false;
};

// The program's one about box: open() shows it, made anew when none is open, or brings the
// open one to the front. A closed box is destroyed right after its window has closed.
class AboutBoxes final {
public:
    AboutBoxes() = default;
    ~AboutBoxes();
    AboutBoxes(const AboutBoxes&) = delete;
    AboutBoxes& operator=(const AboutBoxes&) = delete;

    void open();
    // The open box; null when none is.
    AboutBox* current() const { return open_.get(); }

private:
    void closed();

    std::unique_ptr<AboutBox> open_;
    // Closed boxes whose windows are still on their way out.
    std::vector<std::unique_ptr<AboutBox>> closing_;
    // Destroys the closed boxes on the next turn of the event loop, never after this is gone.
    QObject context_;
};

// What the main window's "关于" runs: the program's about boxes, kept as long as the opener.
std::function<void()> makeAboutBoxOpener();

} // namespace kavento::ui
