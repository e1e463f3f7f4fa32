// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

#include <string>

#include "query/texts.h"
#include "ui/map_picture.h"

namespace kavento::forms {
class CommandButton;
class ComboBox;
class ComponentHost;
class Form;
class Image;
class ImageList;
class Label;
class ListBox;
class ListView;
class MenuItem;
class PictureBox;
class ScrollBar;
class StatusBar;
class TabbedContainer;
class TextBox;
} // namespace kavento::forms

namespace kavento::ui {

// The controls and menu items of Form1. The form owns them; these are its names for them.
struct Form1Controls {
    forms::PictureBox* Picture3 = nullptr;
    forms::TextBox* DDEText = nullptr;
    forms::CommandButton* cmdPass = nullptr;
    forms::ComboBox* cmbStart = nullptr;
    forms::ComboBox* cmbStop = nullptr;
    forms::Label* labfindbus = nullptr;
    forms::PictureBox* Picture1 = nullptr;
    forms::CommandButton* cmdLine = nullptr;
    forms::TextBox* txtLine = nullptr;
    forms::Label* Label1 = nullptr;
    forms::PictureBox* Picture2 = nullptr;
    forms::ComboBox* cmbStation = nullptr;
    forms::CommandButton* cmdStation = nullptr;
    forms::TabbedContainer* SSTab1 = nullptr;
    forms::ListView* View1 = nullptr;
    forms::ListBox* lisfind2 = nullptr;
    forms::ListBox* lisFind1 = nullptr;
    forms::ListBox* lisRecord = nullptr;
    forms::ListBox* lisLab = nullptr;
    forms::PictureBox* PicMap = nullptr;
    forms::Image* Image1 = nullptr;
    forms::ScrollBar* HScroll1 = nullptr;
    forms::ScrollBar* VScroll1 = nullptr;
    forms::StatusBar* StatusBar1 = nullptr;
    forms::ImageList* ImageList1 = nullptr;
    forms::ComponentHost* HeadTitle1 = nullptr;
    forms::Image* Image2 = nullptr;

    forms::MenuItem* citychenge = nullptr;
    forms::MenuItem* timemu = nullptr;
    forms::MenuItem* newdatemu = nullptr;
    forms::MenuItem* escapemu = nullptr;
    forms::MenuItem* aboutmu = nullptr;
    forms::MenuItem* lhelpmu = nullptr;
};

// The tabs of SSTab1.
inline constexpr int kBusTab = 0;
inline constexpr int kMapTab = 1;

// Makes Form1's design on `form`: the window's caption, icon and size, the menus and every
// control with its place, texts, colours, fonts, tags, visibility and tab order, in the order
// of the design. The tab header is made from its class identifier through the registry; when
// that fails, nothing else is made after it, `error` tells why and the result is false.
// `map`, when not null, is the city map shown instead of the built-in one (a deferred one is
// decoded when it first shows).
// The boxes' initial texts are those of `texts`, the other texts those of the program's language.
bool buildForm1(forms::Form& form, Form1Controls& controls, const query::Texts& texts,
                std::string& error, const MapPicture& map = MapPicture());

} // namespace kavento::ui
