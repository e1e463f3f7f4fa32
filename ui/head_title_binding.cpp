// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/head_title_binding.h"

#include "platform/com/variant.h"
#include "platform/forms/component_host.h"

namespace kavento::ui {

using namespace com;

// Calls the control's method with the title as its only argument. The HRESULT of Invoke is
// returned unchanged and no return value is collected.
HRESULT AddTitle(forms::ComponentHost& headTitle, std::u16string_view title) {
    const Variant args[] = {Variant(title)};
    return headTitle.dispatch()->Invoke(kAddTitleDispId, InvokeFlags::Method, args, nullptr);
}

HRESULT SetTitle(forms::ComponentHost& headTitle, std::u16string_view title, std::int16_t index) {
    // The arguments are passed as title first, then a 16-bit index.
    const Variant args[] = {Variant(title), Variant(index)};
    return headTitle.dispatch()->Invoke(kSetTitleDispId, InvokeFlags::Method, args, nullptr);
}

} // namespace kavento::ui
