// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/browser_launcher.h"

namespace kavento::forms {
class Label;
class TextBox;
} // namespace kavento::forms

namespace kavento::ui {

// The website link of the transfer panel: the label labfindbus opens the bus page through the
// DDE link of the hidden text box DDEText, and turns upright while the pointer is over it.
class WebsiteLink {
public:
    // The controls belong to the window and outlive the link's use of them.
    WebsiteLink(forms::Label& link, forms::TextBox& DDEText);
    WebsiteLink(const WebsiteLink&) = delete;
    WebsiteLink& operator=(const WebsiteLink&) = delete;

    // Opens the bus page in the default browser.
    void open();
    // The pointer moved over the label: it turns upright.
    void pointerOnLink();
    // The pointer moved over the panel's free area round the label: it turns italic again.
    void pointerOnPanel();

    // DDEText's link and how openurl waits for a browser it started (tests shorten them).
    DdeLink& DDETextLink() { return DDETextLink_; }
    BrowserStartPacing& browserStartPacing() { return browserStartPacing_; }

private:
    forms::Label& link_;
    DdeLink DDETextLink_;
    BrowserStartPacing browserStartPacing_;
};

} // namespace kavento::ui
