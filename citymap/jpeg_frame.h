// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

namespace kavento::citymap {

struct FrameSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The size a JPEG file's frame header gives, read without decoding anything, so that the map's
// size is known before (and without) its picture being decoded. Nothing when the bytes are no
// JPEG, end before the frame header, or reach the scan first.
std::optional<FrameSize> jpegFrameSize(std::span<const unsigned char> bytes);

} // namespace kavento::citymap
