// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/control_dispatch.h"

#include "platform/com/error_info.h"

namespace kavento::forms {

using namespace com;

ControlDispatch::ControlDispatch(Control* control)
    : control_(control) {}

ControlDispatch::ControlDispatch(Form* form)
    : form_(form) {}

// Scans only this object's own member table, so an identifier that only the pass-through target
// knows counts as absent; Invoke relies on that to route it.
bool ControlDispatch::hasMember(DispId id) {
    for (const DispatchMember& m : table().members()) {
        if (m.id == id)
            return true;
    }
    return false;
}

void ControlDispatch::setPassThrough(ComPtr<IDispatch> target) {
    passThrough_ = std::move(target);
}

void ControlDispatch::detach() {
    detached_ = true;
    control_ = nullptr;
    form_ = nullptr;
    passThrough_.reset();
}

HRESULT ControlDispatch::GetIDsOfNames(std::u16string_view name, DispId* dispId) {
    const HRESULT hr = DispatchObject::GetIDsOfNames(name, dispId);
    // Own names win: only DISP_E_UNKNOWNNAME is handed on, and only while a target is set.
    // Successes and other failures from the own table return unchanged.
    if (hr != DISP_E_UNKNOWNNAME || !passThrough_)
        return hr;
    return passThrough_->GetIDsOfNames(name, dispId);
}

HRESULT ControlDispatch::Invoke(DispId dispId, InvokeFlags flags, std::span<const Variant> args,
                                Variant* result) {
    return guardedCall("Invoke", [&] {
        if (detached_)
            return E_UNEXPECTED;
        // Identifiers found in this object's table go to the base even when a target is set; any
        // other identifier goes to the target.
        if (passThrough_ && !hasMember(dispId)) {
            // Keep the component alive through the call even if the host lets go of it
            // meanwhile.
            const ComPtr<IDispatch> target = passThrough_;
            return target->Invoke(dispId, flags, args, result);
        }
        return DispatchObject::Invoke(dispId, flags, args, result);
    });
}

FormsTarget formsTargetOf(IDispatch* object) {
    if (!object)
        return {};
    ComPtr<IFormsObject> link;
    // An object that lacks IFormsObject, or hands back a null link, yields both pointers null, so
    // the result tests false.
    if (FAILED(object->QueryInterface(IFormsObject::iid, link.putVoid())) || !link)
        return {};
    return {link->control(), link->form()};
}

} // namespace kavento::forms
