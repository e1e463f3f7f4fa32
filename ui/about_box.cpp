// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "platform/com/picture.h"
#include "platform/forms/command_button.h"
#include "platform/forms/image_control.h"
#include "platform/forms/label.h"
#include "ui/frame_extents.h"
#include "ui/pictures.h"
#include "ui/translate.h"

namespace kavento::ui {

namespace {

constexpr float kClientWidth = 7845;
constexpr float kClientHeight = 3975;
// A soft grey for the line about the program, so that the version stays the box's news.
constexpr com::OleColor kQuietGrey = 0x00606060;

forms::FontSpec labelFont() {
    forms::FontSpec font;
    font.name = u"仿宋_GB2312";
    font.size = 9;
    return font;
}

} // namespace

AboutBox::AboutBox()
    : form_(u"frmabout") {
    QWidget* window = form_.window();
    // Fixed single, with a close box only.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    form_.setCaption(translate("frmabout", "关于Travento"));
    window->setWindowIcon(aboutIcon());
    form_.setClientSize(kClientWidth, kClientHeight);
    window->setFixedSize(window->size());

    Label1 = &form_.add<forms::Label>(u"Label1");
    Label1->move(1200, 240, 2175, 255);
    Label1->setCaption(translate("frmabout", "版本：Travento1.0"));
    Label1->setFont(labelFont());
    Label8 = &form_.add<forms::Label>(u"Label8");
    Label8->move(1200, 600, 1935, 255);
    Label8->setCaption(translate("frmabout", "   更新：2004/3/18  "));
    Label8->setFont(labelFont());
    Command1 = &form_.add<forms::CommandButton>(u"Command1");
    Command1->move(3600, 3480, 1215, 375);
    Command1->setCaption(translate("frmabout", "确定"));
    // The default button: Enter presses it.
    Command1->button()->setDefault(true);
    Command1->button()->setAutoDefault(true);

    // Left of the labels, and one line below them; neither takes the focus.
    Image1 = &form_.add<forms::Image>(u"Image1");
    Image1->setPicture(com::makePicture(aboutPicture()));
    Image1->setLeft(300);
    Image1->setTop(240);
    Label2 = &form_.add<forms::Label>(u"Label2");
    Label2->move(1200, 1200, 6300, 510);
    Label2->setCaption(translate(
        "frmabout", "城市公交查询：快速定位班线、站点速查、智能换乘，以及可拖动的城市地图。"));
    Label2->setFont(labelFont());
    Label2->setForeColor(kQuietGrey);

    form_.onLoad = [this] { Form_Load(); };
    Command1->onClick = [this] { Command1_Click(); };
    // Centred with the frame the window manager puts round it, once that is known.
    new FrameExtentsWatcher(form_, [this] {
        if (frameSeen_ || !form_.window()->isVisible())
            return;
        frameSeen_ = true;
        form_.centerOnScreen();
    });
    form_.onUnload = [this] {
        if (onClosed)
            onClosed();
    };
}

void AboutBox::show() {
    QWidget* window = form_.window();
    if (!shown_) {
        shown_ = true;
        form_.centerOnScreen();
        form_.show();
        Command1->setFocus();
    } else if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

void AboutBox::Form_Load() {
    // Nothing to prepare: the design holds all of the box.
}

void AboutBox::Command1_Click() {
    form_.unload();
}

AboutBoxes::~AboutBoxes() {
    // Plain destruction runs no close event, so nothing calls back into this.
    open_.reset();
    closing_.clear();
}

void AboutBoxes::open() {
    if (!open_) {
        open_ = std::make_unique<AboutBox>();
        open_->onClosed = [this] { closed(); };
    }
    open_->show();
}

void AboutBoxes::closed() {
    if (!open_)
        return;
    // Still inside the window's close event: the box goes once that is over.
    closing_.push_back(std::move(open_));
    QMetaObject::invokeMethod(
        &context_, [this] { closing_.clear(); }, Qt::QueuedConnection);
}

std::function<void()> makeAboutBoxOpener() {
    auto boxes = std::make_shared<AboutBoxes>();
    return [boxes] { boxes->open(); };
}

} // namespace kavento::ui
