// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/picture_box.h"

#include <algorithm>

#include <QFrame>

#include "platform/com/ole_color.h"
#include "platform/forms/picture_surface.h"
#include "platform/forms/twips.h"

namespace kavento::forms {

PictureBox::PictureBox(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QFrame) {
    // The canvas is the frame's child and what clientWidget hands out as the inside.
    // geometryApplied fits it to the frame's contents rectangle.
    canvas_ = new PictureSurface(widget());
    // Qt drops hover moves at a widget that does not track them; the picture box's own mouse
    // events must still hear of them.
    canvas_->setMouseTracking(true);
    // This comes after canvas_ is made, because it ends in geometryApplied, which sets the
    // canvas's geometry.
    setBorderStyle(1);
    addStandardMembers();
    addPictureMembers();
    members().add(
        com::DispatchMember::getter(u"ScaleWidth", member::ScaleWidth, [this](com::Variant& r) {
            r = scaleWidth();
            return com::S_OK;
        }));
    members().add(
        com::DispatchMember::getter(u"ScaleHeight", member::ScaleHeight, [this](com::Variant& r) {
            r = scaleHeight();
            return com::S_OK;
        }));
    setBackColor(backColor());
}

QWidget* PictureBox::clientWidget() const {
    return canvas_;
}

void PictureBox::setBorderStyle(int style) {
    // Any style other than 0 counts as 1: 2, for example, gives the sunken border.
    borderStyle_ = style == 0 ? 0 : 1;
    auto* frame = static_cast<QFrame*>(widget());
    frame->setFrameStyle(borderStyle_ ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    frame->setLineWidth(borderStyle_ ? 2 : 0);
    // The border's width changes the frame's inside, so the canvas is laid out again.
    geometryApplied();
}

float PictureBox::scaleWidth() const {
    return static_cast<float>(
        pixelsToTwipsX(static_cast<QFrame*>(widget())->contentsRect().width()));
}

float PictureBox::scaleHeight() const {
    return static_cast<float>(
        pixelsToTwipsY(static_cast<QFrame*>(widget())->contentsRect().height()));
}

void PictureBox::setCoveredBottom(float twips) {
    // A negative amount counts as 0. An unchanged amount returns without laying the canvas out
    // again.
    const float covered = twips > 0 ? twips : 0;
    if (covered == coveredBottom_)
        return;
    coveredBottom_ = covered;
    geometryApplied();
}

void PictureBox::applyBackColor(const QColor& color) {
    Control::applyBackColor(color);
    canvas_->setBackground(color);
}

void PictureBox::applyPicture() {
    canvas_->setImage(picture() ? picture()->image() : QImage());
}

void PictureBox::geometryApplied() {
    auto* frame = static_cast<QFrame*>(widget());
    // With no widget yet there is nothing to lay out.
    if (!frame)
        return;
    // The covered part, counted from the box's own bottom edge, comes off the inside.
    const QRect inside = frame->contentsRect();
    // The bottom border's thickness is taken off the covered height. With a frame 100 pixels high
    // whose inside ends at y = 97, the border is 2 pixels. A 10-pixel cover then hides 8 pixels of
    // the canvas. The clamp means a cover thinner than the border hides nothing, and a taller one
    // than the inside leaves a canvas of height 0.
    const int hidden = twipsToPixelsY(coveredBottom_) - (frame->height() - inside.bottom() - 1);
    canvas_->setGeometry(inside.adjusted(0, 0, 0, -std::clamp(hidden, 0, inside.height())));
}

} // namespace kavento::forms
