// SPDX-License-Identifier: GPL-3.0-or-later
// A hosted control for the forms tests: it logs what its host does to it in order and reads
// its host back through the site, as a real control does.

#include "tests/platform/forms/test_component/test_component.h"

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/com/control_hosting.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/server_exports.h"
#include "platform/com/server_registration.h"

using namespace kavento::com;
using namespace kavento::forms::test;

namespace {

// Each Panel holds a ServerLock on this module for as long as it lives, and DllCanUnloadNow
// reports S_FALSE while the module says it cannot unload.
ServerModule module;

// Besides its dispatch members, it answers the hosting and property-bag calls, logging most of
// them in the order they arrive so a test can read the sequence back.
class Panel final : public DispatchObject<IDispatch, IHostedControl, IPersistPropertyBag> {
public:
    Panel()
        : lock_(module)
        , surface_(new QWidget) {
        surface_->resize(113, 191); // 1695 x 2865 twips at 15 twips a pixel
        addMember(DispatchMember::getter(u"Caption", kCaptionId, [this](Variant& r) {
            r = caption_;
            return S_OK;
        }));
        addMember(DispatchMember::putter<std::u16string>(
            u"Caption", kCaptionId, [this](std::u16string v) {
                caption_ = std::move(v);
                // A new caption is reported to the site, and the site's result becomes the result
                // of the property put.
                return site_->propertyChanged(kCaptionId, u"Caption");
            }));
        // Each entry is followed by a semicolon, so a site and then initNew read back as
        // "site;initNew;", and an empty log reads as an empty string.
        addMember(DispatchMember::getter(u"Log", kLogId, [this](Variant& r) {
            std::u16string text;
            for (const std::u16string& entry : log_)
                text += entry + u";";
            r = text;
            return S_OK;
        }));
        // The host as the control sees it, read through the site at the time of the call.
        addMember(DispatchMember::getter(
            u"HostName", 2, [this](Variant& r) { return extenderProperty(u"Name", r); }));
        addMember(DispatchMember::getter(
            u"HostTag", 3, [this](Variant& r) { return extenderProperty(u"Tag", r); }));
        // Walks the extender's Container and then that object's Name; the first failing step's
        // HRESULT is returned as it is.
        addMember(DispatchMember::getter(u"HostFormName", 4, [this](Variant& r) {
            Variant container;
            if (const HRESULT hr = extenderProperty(u"Container", container); FAILED(hr))
                return hr;
            ComPtr<IDispatch> form;
            if (const HRESULT hr = container.toDispatch(form); FAILED(hr))
                return hr;
            return getProperty(form.get(), u"Name", r);
        }));
        // mode starts as true, and r is set even when the ambient read fails; the failure is still
        // returned to the caller.
        addMember(DispatchMember::getter(u"UserMode", 5, [this](Variant& r) {
            bool mode = true;
            const HRESULT hr = ambientUserMode(site_.get(), mode);
            r = mode;
            return FAILED(hr) ? hr : S_OK;
        }));
        // Names are joined with semicolons, and an item whose Name is not a string shows as "?".
        addMember(DispatchMember::getter(u"ContainedNames", 6, [this](Variant& r) {
            ComPtr<IDispatch> contained;
            if (const HRESULT hr = site_->containedControls(contained); FAILED(hr))
                return hr;
            std::vector<ComPtr<IDispatch>> items;
            if (const HRESULT hr = collectionItems(contained.get(), items); FAILED(hr))
                return hr;
            std::u16string names;
            for (const auto& item : items) {
                Variant name;
                getProperty(item.get(), u"Name", name);
                names += (name.asString() ? *name.asString() : u"?") + u";";
            }
            r = names;
            return S_OK;
        }));
    }
    // The surface is held through a QPointer, which turns null once the widget is destroyed
    // elsewhere, so deleting data() then deletes nothing.
    ~Panel() override { delete surface_.data(); }

    HRESULT setClientSite(IControlSite* site) override {
        log_.push_back(site ? u"site" : u"no site");
        site_ = ComPtr<IControlSite>(site);
        return S_OK;
    }
    QWidget* surface() override { return surface_; }
    // The request is logged before it is checked, so a refused width of 0 still shows in the log.
    // Twips become pixels at 15 a pixel: 1695 x 2865 gives 113 x 191.
    HRESULT setExtent(std::int32_t w, std::int32_t h) override {
        log_.push_back(u"extent " + number(w) + u"x" + number(h));
        if (w == 0)
            return reportError(E_INVALIDARG, "The panel cannot be 0 twips wide.");
        surface_->resize(w / 15, h / 15);
        return S_OK;
    }
    // Reports the pixel size times 15, so a width that is not a multiple of 15 comes back rounded
    // down: 100 twips becomes 6 pixels, read back as 90.
    HRESULT extent(std::int32_t& w, std::int32_t& h) override {
        w = surface_->width() * 15;
        h = surface_->height() * 15;
        return S_OK;
    }
    HRESULT ambientPropertyChanged(DispId id) override {
        log_.push_back(u"ambient " + number(id));
        return S_OK;
    }
    HRESULT initNew() override {
        log_.push_back(u"initNew");
        return S_OK;
    }
    // Any stored Broken value makes the load fail; otherwise a missing Caption reads as the empty
    // default.
    HRESULT load(IPropertyBag* bag) override {
        log_.push_back(u"load");
        Variant broken;
        if (SUCCEEDED(bag->read(u"Broken", broken)))
            return reportError(E_FAIL, "The stored design of the panel is damaged.");
        Variant caption;
        if (const HRESULT hr = readProperty(bag, u"Caption", caption, Variant(u"")); FAILED(hr))
            return hr;
        return caption.toString(caption_);
    }
    HRESULT save(IPropertyBag* bag) override {
        const HRESULT hr = writeProperty(bag, u"Caption", Variant(caption_), Variant(u""));
        // A positive status from writeProperty is reported as plain S_OK.
        return FAILED(hr) ? hr : S_OK;
    }

private:
    // Widens each char of the decimal text to a char16_t, which is enough for the ASCII digits and
    // minus sign that to_string produces.
    static std::u16string number(std::int32_t n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    // Fails with E_UNEXPECTED before any site is set; otherwise reads the named property from the
    // site's extender at the moment of the call.
    HRESULT extenderProperty(std::u16string_view name, Variant& r) {
        if (!site_)
            return E_UNEXPECTED;
        ComPtr<IDispatch> extender;
        if (const HRESULT hr = site_->extender(extender); FAILED(hr))
            return hr;
        return getProperty(extender.get(), name, r);
    }

    ServerLock lock_;
    QPointer<QWidget> surface_;
    ComPtr<IControlSite> site_;
    std::vector<std::u16string> log_;
    std::u16string caption_;
};

// The module path is taken from the address of DllGetClassObject, so the registration names the
// library this code is loaded from.
ServerClass registration() {
    return {kTestControlId, kTestControlProgId, "Kavento test panel",
            modulePathOf(reinterpret_cast<const void*>(&DllGetClassObject))};
}

} // namespace

// Hands serveClassObject the one class id this library offers, together with a factory that makes
// a new Panel as IUnknown.
extern "C" HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** object) {
    return serveClassObject(clsid, iid, object, kTestControlId, module,
                            [] { return makeObject<Panel>().as<IUnknown>(); });
}

extern "C" HRESULT DllCanUnloadNow() {
    return module.canUnload() ? S_OK : S_FALSE;
}

extern "C" HRESULT DllRegisterServer() {
    return registerServerClass(registration());
}

extern "C" HRESULT DllUnregisterServer() {
    return unregisterServerClass(kTestControlId, kTestControlProgId);
}
