// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form1_controls.h"

#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>

#include "platform/com/picture.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/component_host.h"
#include "platform/forms/form.h"
#include "platform/forms/image_control.h"
#include "platform/forms/image_list.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/list_view.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "ui/head_title_binding.h"
#include "ui/pictures.h"
#include "ui/translate.h"

namespace kavento::ui {

using namespace forms;

namespace {

// OLE colours, 0x00BBGGRR.
constexpr com::OleColor kRed = 0x000000FF;
constexpr com::OleColor kBlue = 0x00FF0000;

constexpr float kClientWidth = 9585;
constexpr float kClientHeight = 5925;
constexpr float kStatusBarHeight = 375;

template <typename T>
T& place(T& control, float left, float top, float width, float height, int tabIndex) {
    control.move(left, top, width, height);
    control.setTabIndex(tabIndex);
    return control;
}

// A picture of the image list; a missing one still takes its number, so that picture 2 stays
// picture 2.
com::ComPtr<com::IPicture> listPicture(QImage image) {
    if (image.isNull()) {
        image = QImage(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    return com::makePicture(image);
}

// Each control is named by the label or title it stands by; the two buttons "查讯" by their
// panel's title as well, so that they can be told apart.
void nameForAssistiveTechnology(Form1Controls& c, const query::Texts& texts) {
    c.Picture1->setAccessibleName(translate("Form1", "快速定位"));
    c.Label1->setAccessibleName(translate("Form1", "定位班线"));
    c.txtLine->setAccessibleName(translate("Form1", "定位班线"));
    c.cmdLine->setAccessibleName(translate("Form1", "定位"));
    c.Picture2->setAccessibleName(translate("Form1", "站点速查"));
    c.cmbStation->setAccessibleName(translate("Form1", "站点（站点速查）"));
    c.cmdStation->setAccessibleName(translate("Form1", "查讯（站点速查）"));
    c.Picture3->setAccessibleName(translate("Form1", "智能换乘"));
    // The start and destination boxes are named by the texts they begin with.
    c.cmbStart->setAccessibleName(texts.startBoxInitialText());
    c.cmbStop->setAccessibleName(texts.stopBoxInitialText());
    c.cmdPass->setAccessibleName(translate("Form1", "查讯（智能换乘）"));
    c.labfindbus->setLink(true);
    c.labfindbus->setAccessibleName(translate("Form1", "到广州指南网查找"));
    c.View1->setAccessibleName(translate("Form1", "线路（公交车）"));
    c.PicMap->setAccessibleName(translate("Form1", "地图"));
    c.Image1->setAccessibleName(translate("Form1", "地图"));
    c.HScroll1->setAccessibleName(translate("Form1", "地图横向位置"));
    c.VScroll1->setAccessibleName(translate("Form1", "地图纵向位置"));
    c.Image2->setAccessibleName(translate("Form1", "公交车图片"));
    c.StatusBar1->setAccessibleName(translate("Form1", "状态栏"));
    c.HeadTitle1->setAccessibleName(translate("Form1", "查询面板"));
}

void buildMenus(Form& form, Form1Controls& c) {
    // No access keys are marked; every item has a Ctrl shortcut.
    Menu& file = form.addMenu(u"filemu", translate("Form1", "文件（F）"));
    c.citychenge = &file.addItem(u"citychenge", translate("Form1", "改变成市"),
                                 QKeySequence(Qt::CTRL | Qt::Key_T));
    c.timemu = &file.addItem(u"timemu", translate("Form1", "列车时刻表"),
                             QKeySequence(Qt::CTRL | Qt::Key_L));
    c.newdatemu = &file.addItem(u"newdatemu", translate("Form1", "数据编辑器"),
                                QKeySequence(Qt::CTRL | Qt::Key_N));
    c.escapemu =
        &file.addItem(u"escapemu", translate("Form1", "退出"), QKeySequence(Qt::CTRL | Qt::Key_E));
    Menu& help = form.addMenu(u"helpmu", translate("Form1", "帮助（H）"));
    c.aboutmu =
        &help.addItem(u"aboutmu", translate("Form1", "关于"), QKeySequence(Qt::CTRL | Qt::Key_A));
    c.lhelpmu =
        &help.addItem(u"lhelpmu", translate("Form1", "帮助"), QKeySequence(Qt::CTRL | Qt::Key_H));
}

} // namespace

bool buildForm1(Form& form, Form1Controls& c, const query::Texts& texts, std::string& error,
                const MapPicture& map) {
    form.setCaption(u"Kavento");
    form.window()->setWindowIcon(windowIcon());
    buildMenus(form, c);
    // After the menus: the menu bar takes its room outside the client area.
    form.setClientSize(kClientWidth, kClientHeight);

    // The transfer panel.
    c.Picture3 = &place(form.add<PictureBox>(u"Picture3"), 2520, 2280, 2175, 2655, 10);
    c.Picture3->setTag(u"Love2");
    c.DDEText = &place(form.add<TextBox>(u"DDEText", c.Picture3), 240, 2400, 1455, 270, 21);
    c.DDEText->setText(u" ");
    c.DDEText->setVisible(false);
    c.cmdPass = &place(form.add<CommandButton>(u"cmdPass", c.Picture3), 480, 1680, 975, 375, 13);
    c.cmdPass->setCaption(translate("Form1", "查讯"));
    c.cmbStart = &place(form.add<ComboBox>(u"cmbStart", c.Picture3), 120, 480, 1575, 300, 12);
    c.cmbStart->setText(texts.startBoxInitialText());
    c.cmbStop = &place(form.add<ComboBox>(u"cmbStop", c.Picture3), 120, 1200, 1575, 300, 11);
    c.cmbStop->setText(texts.stopBoxInitialText());
    c.labfindbus = &place(form.add<Label>(u"labfindbus", c.Picture3), 120, 2160, 1455, 255, 20);
    c.labfindbus->setCaption(translate("Form1", "到广州指南网查找"));
    c.labfindbus->setForeColor(kBlue);
    FontSpec linkFont;
    linkFont.name = u"宋体";
    linkFont.size = 9;
    linkFont.italic = true;
    linkFont.underline = true;
    c.labfindbus->setFont(linkFont);
    // One line: the slant of an italic CJK face, which has no italic of its own, would
    // otherwise count as width and push the last character onto a second line out of sight.
    c.labfindbus->label()->setWordWrap(false);

    // The line lookup panel.
    c.Picture1 = &place(form.add<PictureBox>(u"Picture1"), 6720, 1680, 1815, 2055, 6);
    c.Picture1->setTag(u"Love0");
    c.cmdLine = &place(form.add<CommandButton>(u"cmdLine", c.Picture1), 480, 1200, 855, 375, 8);
    c.cmdLine->setCaption(translate("Form1", "定位"));
    c.txtLine = &place(form.add<TextBox>(u"txtLine", c.Picture1), 360, 480, 975, 270, 7);
    c.Label1 = &place(form.add<Label>(u"Label1", c.Picture1), 240, 120, 1455, 375, 9);
    c.Label1->setCaption(translate("Form1", "定位班线："));
    c.Label1->setForeColor(kRed);

    // The stop lookup panel.
    c.Picture2 = &place(form.add<PictureBox>(u"Picture2"), 4680, 1680, 1815, 2055, 3);
    c.Picture2->setTag(u"Love1");
    c.cmbStation = &place(form.add<ComboBox>(u"cmbStation", c.Picture2), 120, 360, 1335, 300, 5);
    c.cmdStation =
        &place(form.add<CommandButton>(u"cmdStation", c.Picture2), 360, 960, 975, 375, 4);
    c.cmdStation->setCaption(translate("Form1", "查讯"));

    // The tabbed area: the result list and the working lists on "公交车", the map on "地图".
    c.SSTab1 = &place(form.add<TabbedContainer>(u"SSTab1"), 1680, 0, 7725, 5580, 1);
    c.SSTab1->addTab(translate("Form1", "公交车"));
    c.SSTab1->addTab(translate("Form1", "地图"));
    c.SSTab1->setCurrentTab(kBusTab);
    c.View1 = &place(form.add<ListView>(u"View1", c.SSTab1), 240, 480, 6855, 4575, 14);
    c.lisfind2 = &place(form.add<ListBox>(u"lisfind2", c.SSTab1), 1920, 720, 975, 780, 15);
    c.lisFind1 = &place(form.add<ListBox>(u"lisFind1", c.SSTab1), 840, 840, 975, 780, 16);
    c.lisRecord = &place(form.add<ListBox>(u"lisRecord", c.SSTab1), 3000, 720, 975, 600, 22);
    c.lisLab = &place(form.add<ListBox>(u"lisLab", c.SSTab1), 4080, 600, 975, 600, 23);
    for (ListBox* hidden : {c.lisfind2, c.lisFind1, c.lisRecord, c.lisLab})
        hidden->setVisible(false);

    c.PicMap = &place(form.add<PictureBox>(u"PicMap", c.SSTab1), 0, 360, 7335, 4455, 17);
    c.Image1 = &form.add<Image>(u"Image1", c.PicMap);
    // At the picture's natural size.
    // The built-in map, and a deferred one, are decoded when they first show: the window starts
    // on the other tab.
    bool mapAlpha = false;
    c.Image1->setPicture(
        map.isDeferred() ? com::makeDeferredPicture(map.size(), false, map.decoder())
        : !map.isNull()
            ? com::makePicture(map.image())
            : com::makeDeferredPicture(cityMapSize(&mapAlpha), mapAlpha, cityMapPicture));
    c.Image1->setLeft(0);
    c.Image1->setTop(0);
    c.HScroll1 =
        &place(form.add<ScrollBar>(u"HScroll1", c.SSTab1, Qt::Horizontal), 0, 5280, 7695, 255, 19);
    c.VScroll1 =
        &place(form.add<ScrollBar>(u"VScroll1", c.SSTab1, Qt::Vertical), 7320, 360, 375, 4815, 18);
    for (ScrollBar* bar : {c.HScroll1, c.VScroll1}) {
        bar->setMin(0);
        bar->setMax(100);
        bar->setSmallChange(1);
        bar->setLargeChange(1);
        bar->setValue(0);
    }
    for (Control* onMap : std::initializer_list<Control*>{c.PicMap, c.HScroll1, c.VScroll1})
        c.SSTab1->setControlTab(*onMap, kMapTab);

    c.StatusBar1 = &form.add<StatusBar>(u"StatusBar1");
    c.StatusBar1->setHeight(kStatusBarHeight);
    c.StatusBar1->addPanel();
    c.StatusBar1->setTabIndex(0);

    c.ImageList1 = &form.add<ImageList>(u"ImageList1");
    c.ImageList1->add(listPicture(lineRowPicture()));
    c.ImageList1->add(listPicture(hintRowPicture()));

    // The tab header, from the control library registered for its class.
    ComponentError failure;
    c.HeadTitle1 = ComponentHost::create(form, u"HeadTitle1", kHeadTitleClassId, &failure);
    if (!c.HeadTitle1) {
        error = failure.text;
        return false;
    }
    c.HeadTitle1->setTag(u"Love");
    place(*c.HeadTitle1, 0, 1200, 1695, 3855, 2);

    c.Image2 = &form.add<Image>(u"Image2");
    c.Image2->setStretch(true);
    c.Image2->setPicture(com::makePicture(busPicture()));
    c.Image2->move(0, 0, 1695, 1215);

    nameForAssistiveTechnology(c, texts);
    return true;
}

} // namespace kavento::ui
