// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/com/dispatch.h"

// Identity of the small hosted control the forms tests create through the registry.
namespace kavento::forms::test {

inline constexpr com::Guid kTestControlId =
    com::Guid::fromLiteral("{ACE51FF1-4667-4772-BD93-74F6D698AE7F}");
inline constexpr const char* kTestControlProgId = "KaventoTest.Panel";

// DISPIDs of its own members; the extender passes them through.
inline constexpr com::DispId kCaptionId = 0x68030000;
inline constexpr com::DispId kLogId = 0x60030001;

} // namespace kavento::forms::test
