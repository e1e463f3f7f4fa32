// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "platform/com/control_hosting.h"
#include "platform/com/guid.h"
#include "platform/com/property_bag.h"
#include "platform/forms/control.h"

namespace kavento::forms {

class HostSite;

// Why a component could not be hosted: the status and a sentence for the user that names
// the control, the class and the cause.
struct ComponentError {
    com::HRESULT code = com::S_OK;
    std::string text;
};

// A property change the component reported (a designing host would save its design).
struct PropertyChange {
    com::DispId id = 0;
    std::u16string name;

    bool operator==(const PropertyChange&) const = default;
};

// A control of a form that hosts a component made by class identifier (the host's side of
// the contract in platform/com/control_hosting.h).
//
// Its dispatch object is the extender: Name, Tag, Container (the form, or the control it was
// put into), Left, Top, Width, Height and Visible are the host's; every other name goes to the
// component's own dispatch interface. The component's surface is a container: controls put
// into this control become children of the surface and are its contained controls. The host
// tells the component its size in twips when it starts and whenever its size changes.
class ComponentHost : public Control {
public:
    // Makes an object of class `clsid` through the registry and hosts it as the control `name`
    // of `form` (inside `container`, null: the form): gives it its client site first, then
    // restores it from `bag` (null: starts it new), embeds its surface and tells it its size,
    // its default size to begin with. Returns null when any step fails, with no control added
    // and `error` (may be null) telling why. Throws as Form::add for a name already taken.
    static ComponentHost* create(Form& form, std::u16string name, const com::Guid& clsid,
                                 ComponentError* error = nullptr, Control* container = nullptr,
                                 com::IPropertyBag* bag = nullptr);

    ComponentHost(Form& form, std::u16string name, Control* container,
                  com::ComPtr<com::IUnknown> object);
    ~ComponentHost() override;

    std::u16string_view kindName() const override { return u"Component"; }
    bool isContainer() const override { return surface_ != nullptr; }
    QWidget* clientWidget() const override { return surface_; }

    const com::Guid& classId() const { return classId_; }
    com::ComPtr<com::IUnknown> object() const { return object_; }
    // The component's own dispatch interface (null when it has none).
    com::ComPtr<com::IDispatch> component() const { return componentDispatch_; }
    QWidget* surface() const { return surface_; }

    // Ambient UserMode: true while the program runs, false while its form is designed. The
    // component is told of every change.
    bool userMode() const;
    void setUserMode(bool userMode);

    // What the component reported as changed, in order.
    const std::vector<PropertyChange>& propertyChanges() const { return changes_; }
    void clearPropertyChanges() { changes_.clear(); }
    // Saves the component's design into `bag`. E_NOINTERFACE when it keeps none.
    com::HRESULT saveDesign(com::IPropertyBag* bag) const;

    // Runs when the component fails to take a new size (its own resize handling failed);
    // the size of the host stays as set. The program reports it to the user.
    std::function<void(const ComponentError&)> onResizeError;

protected:
    void geometryApplied() override;
    void applyBackColor(const QColor&) override {}

private:
    friend class HostSite;

    com::HRESULT start(com::IPropertyBag* bag);
    void recordChange(com::DispId id, std::u16string_view name);
    void tellExtent();

    com::Guid classId_;
    com::ComPtr<com::IUnknown> object_;
    com::ComPtr<com::IHostedControl> hosted_;
    com::ComPtr<com::IDispatch> componentDispatch_;
    com::ComPtr<HostSite> site_;
    com::ComPtr<com::AmbientProperties> ambient_;
    QPointer<QWidget> surface_;
    std::vector<PropertyChange> changes_;
    std::int32_t extentWidth_ = -1;
    std::int32_t extentHeight_ = -1;
    bool started_ = false;
};

} // namespace kavento::forms
