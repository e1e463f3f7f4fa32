// SPDX-License-Identifier: GPL-3.0-or-later
// The website link of the transfer panel: labfindbus opens the bus page, and turns upright
// while the pointer is over it.

#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/text_box.h"
#include "ui/main_window.h"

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

void MainWindow::bindLink() {
    MainWindow* self = this;
    DDETextLink_.setTextBox(c_.DDEText);
    c_.labfindbus->onClick = [self] { self->labfindbus_Click(); };
    c_.labfindbus->onMouseMove = [self](const forms::MouseEvent&) { self->labfindbus_MouseMove(); };
    // Moves over the panel's own controls are theirs, not the panel's.
    c_.Picture3->onMouseMove = [self](const forms::MouseEvent&) { self->Picture3_MouseMove(); };
}

void MainWindow::labfindbus_Click() {
    openurl(kBusPageUrl, DDETextLink_, browserStartPacing_);
}

void MainWindow::labfindbus_MouseMove() {
    setLinkItalic(*c_.labfindbus, false);
}

void MainWindow::Picture3_MouseMove() {
    setLinkItalic(*c_.labfindbus, true);
}

} // namespace kavento::ui
