// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/component_host.h"

#include <cmath>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"
#include "platform/registry/registry.h"

namespace kavento::forms {

using namespace com;

namespace {

// The class as the user knows it: its ProgID when it has one, and its identifier.
std::string className(const Guid& clsid) {
    std::string progId;
    const auto st = registry::regGetString(registry::HKEY_CLASSES_ROOT,
                                           "CLSID\\" + clsid.toString() + "\\ProgID", "", &progId);
    if (st == registry::ERROR_SUCCESS && !progId.empty())
        return progId + " " + clsid.toString();
    return clsid.toString();
}

std::int32_t roundedTwips(float value) {
    const double r = std::round(static_cast<double>(value));
    return r > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(r);
}

} // namespace

// The host's site for one component. Holds no reference to the host's objects, only a pointer
// the host clears when it goes, so that a component that keeps its site keeps nothing alive.
class HostSite final : public ComObject<IControlSite> {
public:
    explicit HostSite(ComponentHost* host)
        : host_(host) {}

    void detach() { host_ = nullptr; }

    HRESULT extender(ComPtr<IDispatch>& out) override {
        return guardedCall("extender", [&] {
            out.reset();
            if (!host_)
                return E_UNEXPECTED;
            out = host_->dispatch();
            return S_OK;
        });
    }
    HRESULT ambientProperties(ComPtr<IDispatch>& out) override {
        return guardedCall("ambientProperties", [&] {
            out.reset();
            if (!host_)
                return E_UNEXPECTED;
            out = host_->ambient_;
            return S_OK;
        });
    }
    HRESULT containedControls(ComPtr<IDispatch>& out) override {
        return guardedCall("containedControls", [&] {
            out.reset();
            if (!host_)
                return E_UNEXPECTED;
            std::vector<ComPtr<IDispatch>> items;
            for (Control* c : host_->containedControls())
                items.push_back(c->dispatch());
            out = makeObject<DispatchCollection>(std::move(items));
            return S_OK;
        });
    }
    HRESULT propertyChanged(DispId dispId, std::u16string_view name) override {
        return guardedCall("propertyChanged", [&] {
            if (!host_)
                return E_UNEXPECTED;
            host_->recordChange(dispId, name);
            return S_OK;
        });
    }

private:
    ComponentHost* host_;
};

ComponentHost* ComponentHost::create(Form& form, std::u16string name, const Guid& clsid,
                                     ComponentError* error, Control* container, IPropertyBag* bag) {
    form.checkNewControl(name, container);
    const std::string who = toUtf8(name);
    const auto fail = [&](HRESULT hr, const std::string& why) -> ComponentHost* {
        if (error)
            *error = {hr, "The control " + who + " (class " + className(clsid) +
                              ") cannot be created: " + why};
        return nullptr;
    };
    clearErrorInfo();
    ComPtr<IUnknown> object;
    if (const HRESULT hr = createInstance(clsid, object); FAILED(hr))
        return fail(hr, takeErrorText(hr));
    if (!object.as<IHostedControl>())
        return fail(E_NOINTERFACE, "the object is not a control that a form can host.");

    auto& host = form.add<ComponentHost>(std::move(name), container, object);
    host.classId_ = clsid;
    if (const HRESULT hr = host.start(bag); FAILED(hr)) {
        const std::string why = takeErrorText(hr);
        form.discard(&host);
        return fail(hr, why);
    }
    return &host;
}

ComponentHost::ComponentHost(Form& form, std::u16string name, Control* container,
                             ComPtr<IUnknown> object)
    : Control(form, std::move(name), container, new QWidget)
    , object_(std::move(object))
    , site_(makeObject<HostSite>(this))
    , ambient_(makeObject<AmbientProperties>()) {
    hosted_ = object_.as<IHostedControl>();
    componentDispatch_ = object_.as<IDispatch>();
    members().setPassThrough(componentDispatch_);
}

ComponentHost::~ComponentHost() {
    // The controls put into the component go back onto the form, so that they do not go
    // down with its surface before their own end.
    for (Control* c : containedControls()) {
        if (QWidget* w = c->widget()) {
            w->hide();
            w->setParent(form().clientWidget());
        }
    }
    site_->detach();
    if (hosted_)
        hosted_->setClientSite(nullptr);
    members().setPassThrough(nullptr);
    // The surface is the component's: it must outlive neither the component nor this widget.
    if (surface_) {
        surface_->hide();
        surface_->setParent(nullptr);
    }
    componentDispatch_.reset();
    hosted_.reset();
    object_.reset();
}

HRESULT ComponentHost::start(IPropertyBag* bag) {
    if (!hosted_)
        return reportError(E_NOINTERFACE, "the object is not a control that a form can host.");
    // The site before anything else: the component may reach its host while it loads.
    if (const HRESULT hr = startControl(object_.get(), site_.get(), bag); FAILED(hr))
        return hr;
    surface_ = hosted_->surface();
    if (surface_) {
        surface_->setParent(widget());
        surface_->move(0, 0);
        surface_->show();
    }
    started_ = true;
    std::int32_t w = 0, h = 0;
    if (FAILED(hosted_->extent(w, h)) || w < 0 || h < 0)
        w = h = 0;
    placeAt(left(), top(), static_cast<float>(w), static_cast<float>(h));
    return S_OK;
}

bool ComponentHost::userMode() const {
    return ambient_->userMode();
}

void ComponentHost::setUserMode(bool userMode) {
    if (ambient_->userMode() == userMode)
        return;
    ambient_->setUserMode(userMode);
    if (hosted_)
        hosted_->ambientPropertyChanged(DISPID_AMBIENT_USERMODE);
}

HRESULT ComponentHost::saveDesign(IPropertyBag* bag) const {
    ComPtr<IPersistPropertyBag> persist = object_.as<IPersistPropertyBag>();
    if (!persist)
        return E_NOINTERFACE;
    return persist->save(bag);
}

void ComponentHost::recordChange(DispId id, std::u16string_view name) {
    changes_.push_back({id, std::u16string(name)});
}

void ComponentHost::geometryApplied() {
    if (surface_ && surface_->parentWidget() == widget())
        surface_->move(0, 0);
    tellExtent();
}

void ComponentHost::tellExtent() {
    if (!started_ || !hosted_)
        return;
    const std::int32_t w = roundedTwips(width());
    const std::int32_t h = roundedTwips(height());
    if (w == extentWidth_ && h == extentHeight_)
        return;
    extentWidth_ = w;
    extentHeight_ = h;
    // A failure of the component's own resize handling has no caller to go back to (the
    // host's size is already set); it goes to onResizeError for the program to report.
    clearErrorInfo();
    if (const HRESULT hr = hosted_->setExtent(w, h); FAILED(hr)) {
        const ComponentError error{hr, takeErrorText(hr)};
        if (onResizeError)
            onResizeError(error);
    }
}

} // namespace kavento::forms
