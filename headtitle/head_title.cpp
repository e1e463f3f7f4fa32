// SPDX-License-Identifier: GPL-3.0-or-later
#include "headtitle/head_title.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QPushButton>
#include <QString>
#include <QWidget>

#include "headtitle/panel_tag.h"
#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/ole_color.h"
#include "platform/forms/message_box.h"
#include "platform/forms/picture_surface.h"
#include "platform/forms/qt_text.h"
#include "platform/forms/twips.h"

namespace kavento::headtitle {

using namespace com;

namespace {

// The design of the control: its default size and title button 0.
constexpr std::int32_t kDefaultWidth = 1695;
constexpr std::int32_t kDefaultHeight = 2865;
constexpr float kTitleWidth = 1935;
constexpr float kTitleHeight = 375;
constexpr char16_t kFirstCaption[] = u"HeadTitle";
constexpr OleColor kDefaultBackColor = kButtonFace;

// Deep enough for any real form; stops a host whose containers form a cycle.
constexpr int kMaxContainerDepth = 64;

// A click has no caller to hand a failure to, so the user is told, as the platform tells of
// any failure in an event.
void reportClickFailure(HRESULT hr, QWidget* parent) {
    forms::messageBox(QString::fromStdString(takeErrorText(hr)).toStdU16String(), u"Wimbrel",
                      parent);
}

} // namespace

HeadTitle::HeadTitle(ServerModule& module)
    : lock_(module)
    , surface_(new forms::PictureSurface)
    , backColor_(kDefaultBackColor)
    , width_(kDefaultWidth)
    , height_(kDefaultHeight) {
    surface_->resize(forms::twipsToPixelsX(width_), forms::twipsToPixelsY(height_));
    surface_->setBackground(colorFromOle(backColor_));
    titles_.push_back(makeTitle(nullptr));
    titles_[0].button->show();
    addMembers();
}

HeadTitle::~HeadTitle() {
    // The surface (with the buttons) goes with the control, wherever the host has put it.
    delete surface_.data();
}

void HeadTitle::addMembers() {
    addMember(DispatchMember::getter(u"Picture", kDispIdPicture, [this](Variant& r) {
        r = storedPicture_ ? Variant(storedPicture_) : Variant::nothing();
        return S_OK;
    }));
    addMember(DispatchMember::putRef<Variant>(u"Picture", kDispIdPicture, [this](Variant value) {
        ComPtr<IPicture> picture;
        if (const HRESULT hr = pictureFromVariant(value, picture); FAILED(hr))
            return reportError(hr, "The Picture of a HeadTitle must be a picture or Nothing.",
                               kProgId);
        return setPicture(picture.get());
    }));
    addMember(DispatchMember::getter(u"BackColor", kDispIdBackColor, [this](Variant& r) {
        r = Variant::color(backColor_);
        return S_OK;
    }));
    addMember(DispatchMember::putter<OleColor>(u"BackColor", kDispIdBackColor,
                                               [this](OleColor c) { return setBackColor(c); }));
    addMember(DispatchMember::method<std::u16string>(
        u"AddTitle", kDispIdAddTitle, [this](std::u16string title) { return AddTitle(title); }));
    addMember(DispatchMember::method<std::u16string, std::int16_t>(
        u"SetTitle", kDispIdSetTitle,
        [this](std::u16string title, std::int16_t index) { return SetTitle(title, index); }));
}

// A new element of the title array: title 0 from the design, every later one a copy of
// element 0 that starts hidden.
HeadTitle::Title HeadTitle::makeTitle(const Title* model) {
    Title t;
    t.button = new QPushButton(surface_);
    t.button->hide();
    if (model) {
        t.left = model->left;
        t.top = model->top;
        t.width = model->width;
        t.height = model->height;
        t.button->setText(model->button->text());
        t.button->setFont(model->button->font());
    } else {
        t.width = kTitleWidth;
        t.height = kTitleHeight;
        t.button->setText(forms::toQString(kFirstCaption));
    }
    // Panels the host puts into the control lie above the titles, so that the open panel
    // covers the edges of the titles next to it.
    t.button->lower();
    const auto index = static_cast<std::int16_t>(titles_.size());
    QObject::connect(t.button, &QPushButton::clicked, [this, index] { titleClicked(index); });
    place(t);
    return t;
}

void HeadTitle::place(const Title& t) const {
    const int x = forms::twipsToPixelsX(t.left);
    const int y = forms::twipsToPixelsY(t.top);
    t.button->setGeometry(x, y, forms::twipsToPixelsX(t.left + t.width) - x,
                          forms::twipsToPixelsY(t.top + t.height) - y);
}

HRESULT HeadTitle::picture(ComPtr<IPicture>& out) {
    return guardedCall("HeadTitle.Picture", [&] {
        out = storedPicture_;
        return S_OK;
    });
}

HRESULT HeadTitle::setPicture(IPicture* picture) {
    return guardedCall("HeadTitle.Picture", [&] {
        applyPicture(ComPtr<IPicture>(picture));
        return site_ ? site_->propertyChanged(kDispIdPicture, u"Picture") : S_OK;
    });
}

void HeadTitle::applyPicture(ComPtr<IPicture> picture) {
    storedPicture_ = std::move(picture);
    surface_->setImage(storedPicture_ ? storedPicture_->image() : QImage());
}

HRESULT HeadTitle::backColor(OleColor& out) {
    return guardedCall("HeadTitle.BackColor", [&] {
        out = backColor_;
        return S_OK;
    });
}

HRESULT HeadTitle::setBackColor(OleColor color) {
    return guardedCall("HeadTitle.BackColor", [&] {
        QColor shown;
        if (FAILED(translateColor(color, shown, surface_->palette())))
            return reportError(CTL_E_INVALIDPROPERTYVALUE,
                               "Invalid property value: " + std::to_string(color) +
                                   " is no colour for the BackColor of a HeadTitle.",
                               kProgId);
        backColor_ = color;
        surface_->setBackground(shown);
        return site_ ? site_->propertyChanged(kDispIdBackColor, u"BackColor") : S_OK;
    });
}

HRESULT HeadTitle::AddTitle(std::u16string_view title) {
    return guardedCall("HeadTitle.AddTitle", [&] {
        if (titles_.size() > 32767)
            return reportError(DISP_E_OVERFLOW, "A HeadTitle holds at most 32768 titles.", kProgId);
        titles_.push_back(makeTitle(&titles_[0]));
        Title& last = titles_.back();
        last.button->show();
        last.button->setText(forms::toQString(title));
        return layoutTitles();
    });
}

HRESULT HeadTitle::SetTitle(std::u16string_view title, std::int16_t index) {
    // Renaming never fails: a title that does not exist is simply not renamed, and whatever
    // goes wrong on the way is swallowed.
    const HRESULT hr = guardedCall("HeadTitle.SetTitle", [&] {
        if (index >= 0 && static_cast<std::size_t>(index) < titles_.size())
            titles_[static_cast<std::size_t>(index)].button->setText(forms::toQString(title));
        return S_OK;
    });
    if (FAILED(hr))
        clearErrorInfo();
    return S_OK;
}

HRESULT HeadTitle::setClientSite(IControlSite* site) {
    return guardedCall("HeadTitle.setClientSite", [&] {
        site_ = ComPtr<IControlSite>(site);
        return S_OK;
    });
}

QWidget* HeadTitle::surface() {
    return surface_;
}

HRESULT HeadTitle::setExtent(std::int32_t widthTwips, std::int32_t heightTwips) {
    return guardedCall("HeadTitle.setExtent", [&] {
        if (widthTwips < 0 || heightTwips < 0)
            return reportError(E_INVALIDARG, "A HeadTitle cannot have a negative size.", kProgId);
        // A host may pass the same size again; only a real resize (and the first sizing) lays
        // the titles out, which also reopens the last title.
        const bool resized = !sized_ || widthTwips != width_ || heightTwips != height_;
        sized_ = true;
        width_ = widthTwips;
        height_ = heightTwips;
        surface_->resize(forms::twipsToPixelsX(width_), forms::twipsToPixelsY(height_));
        return resized ? layoutTitles() : S_OK;
    });
}

HRESULT HeadTitle::extent(std::int32_t& widthTwips, std::int32_t& heightTwips) {
    widthTwips = width_;
    heightTwips = height_;
    clearErrorInfo();
    return S_OK;
}

HRESULT HeadTitle::ambientPropertyChanged(DispId) {
    clearErrorInfo();
    return S_OK;
}

HRESULT HeadTitle::initNew() {
    clearErrorInfo();
    return S_OK;
}

HRESULT HeadTitle::load(IPropertyBag* bag) {
    return guardedCall("HeadTitle.load", [&] { return loadProperties(bag); });
}

HRESULT HeadTitle::loadProperties(IPropertyBag* bag) {
    Variant value;
    if (const HRESULT hr = readProperty(bag, u"Picture", value, Variant::nothing()); FAILED(hr))
        return hr;
    ComPtr<IPicture> picture;
    if (const HRESULT hr = pictureFromVariant(value, picture); FAILED(hr))
        return reportError(hr, "The stored Picture of a HeadTitle is no picture.", kProgId);
    applyPicture(std::move(picture));

    if (const HRESULT hr =
            readProperty(bag, u"BackColor", value, Variant::color(kDefaultBackColor));
        FAILED(hr))
        return hr;
    OleColor color = 0;
    QColor shown;
    if (FAILED(value.toColor(color)) || FAILED(translateColor(color, shown, surface_->palette())))
        return reportError(CTL_E_INVALIDPROPERTYVALUE,
                           "The stored BackColor of a HeadTitle is no colour.", kProgId);
    backColor_ = color;
    surface_->setBackground(shown);
    return S_OK;
}

HRESULT HeadTitle::save(IPropertyBag* bag) {
    return guardedCall("HeadTitle.save", [&] {
        const Variant picture = storedPicture_ ? Variant(storedPicture_) : Variant::nothing();
        if (const HRESULT hr = writeProperty(bag, u"Picture", picture, Variant::nothing());
            FAILED(hr))
            return hr;
        const HRESULT hr = writeProperty(bag, u"BackColor", Variant::color(backColor_),
                                         Variant::color(kDefaultBackColor));
        return FAILED(hr) ? hr : S_OK;
    });
}

HRESULT HeadTitle::layoutTitles() {
    const auto last = static_cast<std::int16_t>(titles_.size() - 1);
    // Never a negative width, however narrow the host makes the control.
    const float width = std::max(0.0f, static_cast<float>(width_) - 50);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i) {
        Title& t = titles_[i];
        t.left = 0;
        t.width = width;
        t.top = static_cast<float>(i) * t.height;
        place(t);
    }
    return selectTitle(last);
}

namespace {

HRESULT textProperty(IDispatch* object, std::u16string_view name, std::u16string& out) {
    Variant v;
    if (const HRESULT hr = getProperty(object, name, v); FAILED(hr))
        return hr;
    return v.toString(out);
}

// Sets a property of a panel. A refusal keeps the host's status; its text names the panel.
HRESULT setPanelProperty(IDispatch* panel, std::u16string_view property, const Variant& value,
                         bool byReference = false) {
    const HRESULT hr =
        byReference ? putPropertyRef(panel, property, value) : putProperty(panel, property, value);
    if (SUCCEEDED(hr))
        return hr;
    const std::string why = takeErrorText(hr);
    std::string text = "The HeadTitle could not set ";
    text += forms::toUtf8(property);
    text += " of its panel ";
    if (std::u16string name; SUCCEEDED(textProperty(panel, u"Name", name)))
        text += forms::toUtf8(name);
    text += ": ";
    text += why;
    return reportError(hr, std::move(text), kProgId);
}

HRESULT objectProperty(IDispatch* object, std::u16string_view name, ComPtr<IDispatch>& out) {
    Variant v;
    if (const HRESULT hr = getProperty(object, name, v); FAILED(hr))
        return hr;
    return v.toDispatch(out);
}

// The controls of the form the control sits on. Its container is normally the form; a control
// placed inside another container looks further out to the first one that lists controls.
HRESULT formControls(IDispatch* extender, std::vector<ComPtr<IDispatch>>& items) {
    ComPtr<IDispatch> container;
    if (const HRESULT hr = objectProperty(extender, u"Container", container); FAILED(hr))
        return hr;
    for (int depth = 0; depth < kMaxContainerDepth && container; ++depth) {
        DispId id = DISPID_UNKNOWN;
        if (SUCCEEDED(container->GetIDsOfNames(u"Controls", &id))) {
            ComPtr<IDispatch> controls;
            if (const HRESULT hr = objectProperty(container.get(), u"Controls", controls);
                FAILED(hr))
                return hr;
            return collectionItems(controls.get(), items);
        }
        ComPtr<IDispatch> outer;
        if (const HRESULT hr = objectProperty(container.get(), u"Container", outer); FAILED(hr))
            return hr;
        container = std::move(outer);
    }
    return reportError(CTL_E_OBJECTREQUIRED,
                       "The HeadTitle cannot reach the form it sits on to find its panels.",
                       kProgId);
}

// The host's view of this control: its extender, the name the host gave it and the tag that
// prefixes its panels' tags.
struct HostView {
    ComPtr<IDispatch> extender;
    std::u16string ownName;
    std::u16string prefix;
};

HRESULT hostView(IControlSite* site, HostView& out) {
    if (const HRESULT hr = site->extender(out.extender); FAILED(hr))
        return hr;
    if (!out.extender)
        return reportError(E_UNEXPECTED, "The host gave the HeadTitle no extender.", kProgId);
    if (const HRESULT hr = textProperty(out.extender.get(), u"Name", out.ownName); FAILED(hr))
        return hr;
    return textProperty(out.extender.get(), u"Tag", out.prefix);
}

// This control on the host's side; the last match of its name wins.
HRESULT findSelf(const HostView& host, ComPtr<IDispatch>& self) {
    std::vector<ComPtr<IDispatch>> controls;
    if (const HRESULT hr = formControls(host.extender.get(), controls); FAILED(hr))
        return hr;
    for (const ComPtr<IDispatch>& c : controls) {
        std::u16string name;
        if (const HRESULT hr = textProperty(c.get(), u"Name", name); FAILED(hr))
            return hr;
        if (name == host.ownName)
            self = c;
    }
    return S_OK;
}

// Moves every panel of the form into the control and colours it like the control; `adopted`
// counts them.
HRESULT adoptPanels(const HostView& host, const ComPtr<IDispatch>& self, const Variant& color,
                    const Variant& picture, int& adopted) {
    std::vector<ComPtr<IDispatch>> controls;
    if (const HRESULT hr = formControls(host.extender.get(), controls); FAILED(hr))
        return hr;
    adopted = 0;
    for (const ComPtr<IDispatch>& c : controls) {
        std::u16string name, tag;
        if (const HRESULT hr = textProperty(c.get(), u"Name", name); FAILED(hr))
            return hr;
        if (name == host.ownName)
            continue;
        if (const HRESULT hr = textProperty(c.get(), u"Tag", tag); FAILED(hr))
            return hr;
        if (!isPanelTag(tag, host.prefix))
            continue;
        if (!self)
            return reportError(CTL_E_OBJECTREQUIRED,
                               "The HeadTitle cannot find itself among its host's controls.",
                               kProgId);
        if (const HRESULT hr = setPanelProperty(c.get(), u"Container", Variant(self), true);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = setPanelProperty(c.get(), u"BackColor", color); FAILED(hr))
            return hr;
        if (const HRESULT hr = setPanelProperty(c.get(), u"Picture", picture, true); FAILED(hr))
            return hr;
        ++adopted;
    }
    return S_OK;
}

} // namespace

HRESULT HeadTitle::selectTitle(std::int16_t k) {
    bool userMode = true;
    if (const HRESULT hr = ambientUserMode(site_.get(), userMode); FAILED(hr))
        return hr;
    // While the host is designed nothing moves; without a host there is nothing to arrange.
    if (!userMode || !site_)
        return S_OK;

    HostView host;
    if (const HRESULT hr = hostView(site_.get(), host); FAILED(hr))
        return hr;
    ComPtr<IDispatch> self;
    if (const HRESULT hr = findSelf(host, self); FAILED(hr))
        return hr;
    const Variant picture = storedPicture_ ? Variant(storedPicture_) : Variant::nothing();
    const Variant color(static_cast<std::int32_t>(backColor_));
    int adopted = 0;
    if (const HRESULT hr = adoptPanels(host, self, color, picture, adopted); FAILED(hr))
        return hr;
    // Until there is a panel for every title, the titles stay as they are.
    if (adopted != static_cast<int>(titles_.size()))
        return S_OK;

    stackTitles(k);
    return openPanel(k, host.prefix);
}

void HeadTitle::stackTitles(std::int16_t k) {
    // Titles up to k hang from the top, the later ones stand at the bottom.
    const auto n = static_cast<int>(titles_.size());
    const float h0 = titles_[0].height;
    const auto height = static_cast<float>(height_);
    for (int i = 0; i < n; ++i) {
        Title& t = titles_[static_cast<std::size_t>(i)];
        t.top = i <= k ? static_cast<float>(i) * h0 : height - 60 - static_cast<float>(n - i) * h0;
        place(t);
    }
}

HRESULT HeadTitle::openPanel(std::int16_t k, std::u16string_view prefix) {
    // Open panel k in the gap under its title, hide every other one.
    ComPtr<IDispatch> containedCollection;
    if (const HRESULT hr = site_->containedControls(containedCollection); FAILED(hr))
        return hr;
    std::vector<ComPtr<IDispatch>> contained;
    if (const HRESULT hr = collectionItems(containedCollection.get(), contained); FAILED(hr))
        return hr;
    const auto n = static_cast<float>(titles_.size());
    const auto height = static_cast<float>(height_);
    const Title& selected = titles_[static_cast<std::size_t>(k)];
    for (const ComPtr<IDispatch>& c : contained) {
        std::u16string tag;
        if (const HRESULT hr = textProperty(c.get(), u"Tag", tag); FAILED(hr))
            return hr;
        if (!isPanelTag(tag, prefix))
            continue;
        const std::optional<std::int16_t> p =
            panelIndex(std::u16string_view(tag).substr(prefix.size()));
        if (p != k) {
            if (const HRESULT hr = setPanelProperty(c.get(), u"Visible", Variant(false));
                FAILED(hr))
                return hr;
            continue;
        }
        const std::pair<std::u16string_view, float> placement[] = {
            {u"Top", selected.height + selected.top - 30},
            {u"Left", selected.left},
            {u"Width", selected.width},
            {u"Height", height - 60 - n * selected.height + 40},
        };
        for (const auto& [property, value] : placement) {
            if (const HRESULT hr = setPanelProperty(c.get(), property, Variant(value)); FAILED(hr))
                return hr;
        }
        if (const HRESULT hr = setPanelProperty(c.get(), u"Visible", Variant(true)); FAILED(hr))
            return hr;
    }
    return S_OK;
}

void HeadTitle::titleClicked(std::int16_t k) {
    // The host may let go of the control while the run reaches into it.
    const ComPtr<IHeadTitle> keepAlive(this);
    if (const HRESULT hr = guardedCall("HeadTitle.Click", [&] { return selectTitle(k); });
        FAILED(hr))
        reportClickFailure(hr, surface_);
}

} // namespace kavento::headtitle
