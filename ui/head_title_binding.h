// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kavento::forms {
class ComponentHost;
}

namespace kavento::ui {

// How the window binds to its tab header: the class identifier it creates HeadTitle1 from and
// the dispatch identifiers of the two methods it calls. The control library is a separate
// deliverable, so the window knows it only by these fixed values, as a compiled form would.
inline constexpr com::Guid kHeadTitleClassId =
    com::Guid::fromLiteral("{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}");
inline constexpr std::string_view kHeadTitleProgId = "Wimbrel.HeadTitle";
inline constexpr std::string_view kHeadTitleLibraryFile = "Wimbrel.ocx";
inline constexpr com::DispId kAddTitleDispId = 0x60030007;
inline constexpr com::DispId kSetTitleDispId = 0x60030008;

// Late-bound calls through the control's dispatch interface, arguments by value.
com::HRESULT AddTitle(forms::ComponentHost& headTitle, std::u16string_view title);
com::HRESULT SetTitle(forms::ComponentHost& headTitle, std::u16string_view title,
                      std::int16_t index);

} // namespace kavento::ui
