// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch_object.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"

class QWidget;

namespace kavento::com {

// The contract between a control (in a server library) and the form that hosts it.
//
// The host, to place a control:
//  1. creates it (createInstance with IHostedControl::iid, or any interface and QueryInterface);
//  2. gives it its client site before anything else: setClientSite(site) — startControl()
//     does this and step 3;
//  3. restores its stored design, IPersistPropertyBag::load(bag), or initNew() for a new one;
//  4. embeds surface(): makes it a child of the widget the control sits on and shows it;
//  5. tells it its size, setExtent(width, height) in twips, now and on every change of size;
//  6. when it sets one of its controls' Container to this control (the control is a simple
//     frame), makes that control's widget a child of surface() and lists it in the site's
//     containedControls();
//  7. calls ambientPropertyChanged(id) when an ambient property (user mode) changes;
//  8. at the end calls setClientSite(nullptr), which breaks the site <-> control cycle, and
//     releases the control before destroying the widget the surface sits in.
//
// The control never calls its host before it has a site. It reads its host through the site
// (late bound): the extender's Name, Tag and Container, the form's Controls, the ambient
// UserMode; and it reports every change of a persisted property with propertyChanged.

// Ambient property identifiers.
inline constexpr DispId DISPID_AMBIENT_BACKCOLOR = -701;
inline constexpr DispId DISPID_AMBIENT_DISPLAYNAME = -702;
inline constexpr DispId DISPID_AMBIENT_FONT = -703;
inline constexpr DispId DISPID_AMBIENT_FORECOLOR = -704;
inline constexpr DispId DISPID_AMBIENT_SCALEUNITS = -707;
inline constexpr DispId DISPID_AMBIENT_USERMODE = -709;

// The host's side, one per hosted control.
class IControlSite : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid iid = Guid::fromLiteral("{DBF5EF84-E03C-4B70-8434-7028FE0F144B}");

    // The host's object for this control, as the host's code sees it: at least `Name` and
    // `Tag` (text) and `Container` (the IDispatch of the form, which offers `Controls`, a
    // collection with `Count` and `Item(i)` from 0), plus the host's geometry properties.
    virtual HRESULT extender(ComPtr<IDispatch>& out) = 0;
    // At least `UserMode` (Boolean: true when running, false while the form is designed);
    // see AmbientProperties.
    virtual HRESULT ambientProperties(ComPtr<IDispatch>& out) = 0;
    // The host's controls whose container is this control, as a collection like `Controls`.
    virtual HRESULT containedControls(ComPtr<IDispatch>& out) = 0;
    // A persisted property of the control changed (by DISPID and by name); the host marks its
    // design as changed.
    virtual HRESULT propertyChanged(DispId dispId, std::u16string_view name) = 0;

protected:
    ~IControlSite() = default;
};

// The control's side. A control also implements IDispatch (its own members) and, to keep a
// design, IPersistPropertyBag.
class IHostedControl : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr Guid iid = Guid::fromLiteral("{0A1A3F18-E4C3-40A7-A9C8-54264AF58A8E}");

    // Keeps the site (with a reference); null lets it go.
    virtual HRESULT setClientSite(IControlSite* site) = 0;
    // The widget the host embeds; the same one for the whole life of the control, which owns
    // it and deletes it when it ends. The host may re-parent it, never delete it.
    virtual QWidget* surface() = 0;
    // The size the host gives the control, in twips: the control sizes its surface and runs
    // its resize handling (in the host's thread, before it returns).
    virtual HRESULT setExtent(std::int32_t widthTwips, std::int32_t heightTwips) = 0;
    // The control's current size in twips (its default size before the first setExtent).
    virtual HRESULT extent(std::int32_t& widthTwips, std::int32_t& heightTwips) = 0;
    // An ambient property changed (DISPID_AMBIENT_USERMODE, ...; DISPID_UNKNOWN: several).
    virtual HRESULT ambientPropertyChanged(DispId dispId) = 0;

protected:
    ~IHostedControl() = default;
};

// Host: gives `control` its site, then restores it from `bag`, or starts it new when `bag` is
// null. A control without IPersistPropertyBag just gets its site. E_NOINTERFACE (with a text)
// when `control` is no hosted control; a failing load is returned.
HRESULT startControl(IUnknown* control, IControlSite* site, IPropertyBag* bag);

// Control: the host's UserMode. Without a site, or when the host has no such ambient property,
// the control is taken to be running: true, and S_FALSE. A host's other failures are returned.
HRESULT ambientUserMode(IControlSite* site, bool& userMode);

// Host: the ambient properties as a ready object. UserMode is true, the colours are the
// window's system colours, DisplayName is empty, until set.
class AmbientProperties final : public DispatchObject<IDispatch> {
public:
    AmbientProperties();

    void setUserMode(bool userMode) { userMode_ = userMode; }
    void setBackColor(OleColor color) { backColor_ = color; }
    void setForeColor(OleColor color) { foreColor_ = color; }
    void setDisplayName(std::u16string name) { displayName_ = std::move(name); }
    bool userMode() const { return userMode_; }

private:
    bool userMode_ = true;
    OleColor backColor_ = 0x80000005; // window background
    OleColor foreColor_ = 0x80000008; // window text
    std::u16string displayName_;
};

} // namespace kavento::com
