// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "headtitle/identity.h"
#include "platform/com/dispatch.h"
#include "platform/com/picture.h"
#include "platform/com/variant.h"

namespace kavento::headtitle {

// `_HeadTitle`, the control's default interface. It is dual: hosts reach the members late-bound
// through IDispatch by their DISPIDs (identity.h), and the same members are also virtual
// functions for a caller in C++. (C++ reserves names that begin with an underscore and a
// capital letter, hence the I.)
class IHeadTitle : public com::IDispatch {
public:
    using Base = com::IDispatch;
    static constexpr com::Guid iid = kInterfaceId;

    // Picture: none is a null pointer.
    virtual com::HRESULT picture(com::ComPtr<com::IPicture>& out) = 0;
    virtual com::HRESULT setPicture(com::IPicture* picture) = 0;
    virtual com::HRESULT backColor(com::OleColor& out) = 0;
    virtual com::HRESULT setBackColor(com::OleColor color) = 0;
    virtual com::HRESULT AddTitle(std::u16string_view title) = 0;
    virtual com::HRESULT SetTitle(std::u16string_view title, std::int16_t index) = 0;

protected:
    ~IHeadTitle() = default;
};

} // namespace kavento::headtitle
