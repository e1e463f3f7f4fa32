// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/dispatch_object.h"

namespace kavento::forms {

class Control;
class Form;

// Member identifiers of the controls' and forms' late-bound faces. They sit in a range that
// components leave alone, so that a host's extender can pass every other identifier through
// to the component it stands for.
namespace member {
inline constexpr com::DispId kFirst = static_cast<com::DispId>(0x80010000u);
enum : com::DispId {
    Name = kFirst,
    Tag,
    Left,
    Top,
    Width,
    Height,
    Visible,
    Enabled,
    Container,
    BackColor,
    Picture,
    TabIndex,
    FontName,
    FontSize,
    FontBold,
    FontItalic,
    FontUnderline,
    ForeColor,
    Caption,
    Text,
    Controls,
    ScaleWidth,
    ScaleHeight,
    ListCount,
    List,
    ListIndex,
    AddItem,
    RemoveItem,
    Clear,
    Min,
    Max,
    SmallChange,
    LargeChange,
    Value,
    Stretch,
    ToolTipText,
    Tab,
    Tabs,
    TabCaption,
    Count,
    SetFocus,
    Font,
    kLast
};
} // namespace member

// Reached through QueryInterface on any dispatch object this layer hands out: the control or
// form behind it. Lets a property like Container take another control's dispatch object.
class IFormsObject : public com::IUnknown {
public:
    using Base = com::IUnknown;
    static constexpr com::Guid iid =
        com::Guid::fromLiteral("{FB0A3E00-4279-4141-B210-65D05107197A}");

    // Null once the control or form is gone.
    virtual Control* control() = 0;
    virtual Form* form() = 0;

protected:
    ~IFormsObject() = default;
};

// The late-bound face of a control or a form, filled by the control's constructors. It may
// outlive what it stands for (a component can keep a reference): once that is gone, every
// call fails with E_UNEXPECTED.
class ControlDispatch final : public com::DispatchObject<com::IDispatch, IFormsObject> {
public:
    explicit ControlDispatch(Control* control);
    explicit ControlDispatch(Form* form);

    void add(com::DispatchMember member) { addMember(std::move(member)); }
    bool hasMember(com::DispId id);

    // Names and identifiers this object does not know go to `target` (a host's extender
    // passing calls on to its component). Null stops passing them on.
    void setPassThrough(com::ComPtr<com::IDispatch> target);

    // What it stands for is gone.
    void detach();

    com::HRESULT GetIDsOfNames(std::u16string_view name, com::DispId* dispId) override;
    com::HRESULT Invoke(com::DispId dispId, com::InvokeFlags flags,
                        std::span<const com::Variant> args, com::Variant* result) override;

    Control* control() override { return control_; }
    Form* form() override { return form_; }

private:
    Control* control_ = nullptr;
    Form* form_ = nullptr;
    bool detached_ = false;
    com::ComPtr<com::IDispatch> passThrough_;
};

// The control or form behind a dispatch object of this layer; both null for anything else.
struct FormsTarget {
    Control* control = nullptr;
    Form* form = nullptr;
    explicit operator bool() const { return control || form; }
};
FormsTarget formsTargetOf(com::IDispatch* object);

} // namespace kavento::forms
