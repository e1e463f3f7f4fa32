// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

// The fixed identity of the control library Wimbrel and its one class HeadTitle. Hosts bind to
// the class by its identifier and call its members by DISPID, so none of these may change.
namespace kavento::headtitle {

inline constexpr const char* kLibraryName = "Wimbrel";
inline constexpr const char* kLibraryHelpString = "Wimbrel";
inline constexpr const char* kLibraryVersion = "1.0";
inline constexpr com::Guid kLibraryId =
    com::Guid::fromLiteral("{18FFCAF0-A194-4D71-BDC1-3718D118875B}");

inline constexpr const char* kClassName = "HeadTitle";
inline constexpr const char* kProgId = "Wimbrel.HeadTitle";
inline constexpr com::Guid kClassId =
    com::Guid::fromLiteral("{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}");

// The default (dual) interface `_HeadTitle` and the empty source interface `__HeadTitle`.
inline constexpr const char* kInterfaceName = "_HeadTitle";
inline constexpr com::Guid kInterfaceId =
    com::Guid::fromLiteral("{3F68E315-0FFE-4702-8484-2DFEB80700C7}");
inline constexpr const char* kSourceInterfaceName = "__HeadTitle";
inline constexpr com::Guid kSourceInterfaceId =
    com::Guid::fromLiteral("{F1F0FD4C-1F0B-4B74-A2E5-34F618B44FF3}");

inline constexpr com::DispId kDispIdBackColor = 0x68030000;
inline constexpr com::DispId kDispIdPicture = 0x68030001;
inline constexpr com::DispId kDispIdAddTitle = 0x60030007;
inline constexpr com::DispId kDispIdSetTitle = 0x60030008;

// Recompose on resize, can't link inside, inside-out, activate when visible, simple frame,
// set client site first.
inline constexpr std::uint32_t kMiscStatus = 0x30191;
inline constexpr const char* kThreadingModel = "Apartment";

// The toolbox picture, as the design environment asks for it: "<library path>, 30000".
inline constexpr int kToolboxBitmapId = 30000;

} // namespace kavento::headtitle
