// SPDX-License-Identifier: GPL-3.0-or-later
#include "citymap/jpeg_frame.h"

#include <cstddef>

namespace kavento::citymap {

namespace {

// Markers that stand alone, without a length: TEM, RST0 to RST7, SOI.
bool standsAlone(unsigned marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// SOF0 to SOF15; C4 (DHT), C8 (JPG) and CC (DAC) share the range but are no frames.
bool isFrame(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<FrameSize> jpegFrameSize(std::span<const unsigned char> bytes) {
    const std::size_t end = bytes.size();
    if (end < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (true) {
        if (at >= end || bytes[at] != 0xFF)
            return std::nullopt;
        // A marker may be preceded by any number of fill bytes 0xFF.
        while (at < end && bytes[at] == 0xFF)
            ++at;
        if (at >= end)
            return std::nullopt;
        const unsigned marker = bytes[at++];
        if (standsAlone(marker))
            continue;
        // The scan, or the end of the image, before any frame header: no size to be had.
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt;
        if (end - at < 2)
            return std::nullopt;
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        if (length < 2)
            return std::nullopt;
        if (isFrame(marker)) {
            // Length, precision, height, width: the first seven bytes of the segment.
            if (length < 7 || end - at < 7)
                return std::nullopt;
            const int height = bytes[at + 3] << 8 | bytes[at + 4];
            const int width = bytes[at + 5] << 8 | bytes[at + 6];
            // A height of 0 would be given later by a DNL marker; the map never does that.
            if (width == 0 || height == 0)
                return std::nullopt;
            return FrameSize{width, height};
        }
        if (end - at < length)
            return std::nullopt;
        at += length;
    }
}

} // namespace kavento::citymap
