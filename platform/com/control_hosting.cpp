// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/control_hosting.h"

#include "platform/com/error_info.h"

namespace kavento::com {

HRESULT startControl(IUnknown* control, IControlSite* site, IPropertyBag* bag) {
    if (!control)
        return E_POINTER;
    ComPtr<IHostedControl> hosted;
    // Any QueryInterface failure is reported as E_NOINTERFACE with a text for the user, so the
    // control's own failure code is not passed on.
    if (FAILED(control->QueryInterface(IHostedControl::iid, hosted.putVoid())))
        return reportError(E_NOINTERFACE, "The object is not a control that a form can host.");
    // The site goes in before the design is loaded, so the control can read its host (such as the
    // ambient UserMode) while loading; a failing setClientSite stops before any persistence call.
    if (const HRESULT hr = hosted->setClientSite(site); FAILED(hr))
        return hr;
    ComPtr<IPersistPropertyBag> persist;
    // A control without IPersistPropertyBag keeps only its site, and that counts as success.
    if (FAILED(control->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
        return S_OK;
    return bag ? persist->load(bag) : persist->initNew();
}

HRESULT ambientUserMode(IControlSite* site, bool& userMode) {
    // Set before any early return, so the caller always gets a defined value, even on failure.
    userMode = true;
    if (!site)
        return S_FALSE;
    ComPtr<IDispatch> ambient;
    if (const HRESULT hr = site->ambientProperties(ambient); FAILED(hr) || !ambient)
        return FAILED(hr) && hr != E_NOTIMPL ? hr : S_FALSE;
    Variant value;
    HRESULT hr = ambient->Invoke(DISPID_AMBIENT_USERMODE, InvokeFlags::PropertyGet, {}, &value);
    if (hr == DISP_E_MEMBERNOTFOUND)
        return S_FALSE;
    if (FAILED(hr))
        return hr;
    bool mode = true;
    // Converts into a local, so a conversion failure leaves userMode at true.
    if (hr = value.toBool(mode); FAILED(hr))
        return hr;
    userMode = mode;
    return S_OK;
}

AmbientProperties::AmbientProperties() {
    // Each getter reads the field when Invoke runs, so later setter calls show up without
    // registering the members again.
    addMember(DispatchMember::getter(u"UserMode", DISPID_AMBIENT_USERMODE, [this](Variant& r) {
        r = userMode_;
        return S_OK;
    }));
    addMember(DispatchMember::getter(u"BackColor", DISPID_AMBIENT_BACKCOLOR, [this](Variant& r) {
        r = Variant::color(backColor_);
        return S_OK;
    }));
    addMember(DispatchMember::getter(u"ForeColor", DISPID_AMBIENT_FORECOLOR, [this](Variant& r) {
        r = Variant::color(foreColor_);
        return S_OK;
    }));
    addMember(
        DispatchMember::getter(u"DisplayName", DISPID_AMBIENT_DISPLAYNAME, [this](Variant& r) {
            r = displayName_;
            return S_OK;
        }));
    // ScaleUnits has no setter and always reads as this fixed text.
    addMember(DispatchMember::getter(u"ScaleUnits", DISPID_AMBIENT_SCALEUNITS, [](Variant& r) {
        r = u"Twip";
        return S_OK;
    }));
}

} // namespace kavento::com
