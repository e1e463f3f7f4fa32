// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <QPointer>

#include "headtitle/head_title_interface.h"
#include "platform/com/com_object.h"
#include "platform/com/control_hosting.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/property_bag.h"

class QPushButton;

namespace kavento::forms {
class PictureSurface;
}

namespace kavento::headtitle {

// The tab header: a column of title buttons on a surface that holds its host's panels. A click
// on a title, and every layout pass, opens that title's panel between the titles (selectTitle).
//
// All positions are twips, kept exactly as computed; the widgets stand at the nearest pixels.
class HeadTitle final
    : public com::DispatchObject<IHeadTitle, com::IHostedControl, com::IPersistPropertyBag> {
public:
    explicit HeadTitle(com::ServerModule& module);
    ~HeadTitle() override;

    // _HeadTitle
    com::HRESULT picture(com::ComPtr<com::IPicture>& out) override;
    com::HRESULT setPicture(com::IPicture* picture) override;
    com::HRESULT backColor(com::OleColor& out) override;
    com::HRESULT setBackColor(com::OleColor color) override;
    com::HRESULT AddTitle(std::u16string_view title) override;
    com::HRESULT SetTitle(std::u16string_view title, std::int16_t index) override;

    // IHostedControl
    com::HRESULT setClientSite(com::IControlSite* site) override;
    QWidget* surface() override;
    com::HRESULT setExtent(std::int32_t widthTwips, std::int32_t heightTwips) override;
    com::HRESULT extent(std::int32_t& widthTwips, std::int32_t& heightTwips) override;
    com::HRESULT ambientPropertyChanged(com::DispId dispId) override;

    // IPersistPropertyBag
    com::HRESULT initNew() override;
    com::HRESULT load(com::IPropertyBag* bag) override;
    com::HRESULT save(com::IPropertyBag* bag) override;

private:
    // One element of the title-button array.
    struct Title {
        QPushButton* button = nullptr; // a child of the surface
        float left = 0;
        float top = 0;
        float width = 0;
        float height = 0;
    };

    void addMembers();
    Title makeTitle(const Title* model);
    void place(const Title& title) const;
    void applyPicture(com::ComPtr<com::IPicture> picture);

    com::HRESULT loadProperties(com::IPropertyBag* bag);
    com::HRESULT layoutTitles();
    // Selecting title k: take the form's panels over, stack the titles about k, open panel k.
    com::HRESULT selectTitle(std::int16_t k);
    void stackTitles(std::int16_t k);
    com::HRESULT openPanel(std::int16_t k, std::u16string_view prefix);
    void titleClicked(std::int16_t k);

    com::ServerLock lock_;
    QPointer<forms::PictureSurface> surface_;
    std::vector<Title> titles_;
    com::ComPtr<com::IControlSite> site_;
    com::ComPtr<com::IPicture> storedPicture_;
    com::OleColor backColor_;
    std::int32_t width_;
    std::int32_t height_;
    bool sized_ = false;
};

} // namespace kavento::headtitle
