// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/website_link.h"

#include "platform/forms/label.h"
#include "platform/forms/text_box.h"

namespace kavento::ui {

namespace {

// Only the slant changes; colour, underline and pointer stay as designed.
void setLinkItalic(forms::Label& link, bool italic) {
    forms::FontSpec font = link.font();
    if (font.italic == italic)
        return;
    font.italic = italic;
    link.setFont(font);
}

} // namespace

WebsiteLink::WebsiteLink(forms::Label& link, forms::TextBox& DDEText)
    : link_(link) {
    DDETextLink_.setTextBox(&DDEText);
}

void WebsiteLink::open() {
    openurl(kBusPageUrl, DDETextLink_, browserStartPacing_);
}

void WebsiteLink::pointerOnLink() {
    setLinkItalic(link_, false);
}

void WebsiteLink::pointerOnPanel() {
    setLinkItalic(link_, true);
}

} // namespace kavento::ui
