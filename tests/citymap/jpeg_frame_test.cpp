// SPDX-License-Identifier: GPL-3.0-or-later
// The map's size read from a JPEG frame header: the header is found past fill bytes and the
// segments before it, and a header the reader cannot follow gives no size rather than a wrong one.

#include "citymap/jpeg_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavento::citymap {
namespace {

std::optional<FrameSize> sizeOf(const std::string& bytes) {
    return jpegFrameSize({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

const std::string start("\xFF\xD8", 2);
// A table (DHT, C4) sits in the frames' range of markers but is none.
const std::string table("\xFF\xC4\x00\x06\x01\x02\x03\x04", 8);
// Progressive frame, 8 bits, 300 high, 640 wide.
const std::string progressive("\xFF\xC2\x00\x0B\x08\x01\x2C\x02\x80\x01\x01", 11);
const std::string application("\xFF\xE0\x00\x04\xAB\xCD", 6);

TEST(JpegFrameSize, IsFoundPastFillBytesAndOtherSegments) {
    EXPECT_EQ(sizeOf(start + progressive), (FrameSize{640, 300}));
    EXPECT_EQ(sizeOf(start + "\xFF\xFF" + table + application + progressive),
              (FrameSize{640, 300}));
    // A restart marker stands alone, without a length.
    EXPECT_EQ(sizeOf(start + "\xFF\xD3" + progressive), (FrameSize{640, 300}));
}

TEST(JpegFrameSize, AHeaderItCannotFollowGivesNoSize) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"no start of image", progressive},
        {"a PNG", std::string("\x89PNG\r\n\x1A\n", 8)},
        {"a scan before any frame", start + std::string("\xFF\xDA\x00\x02", 4) + progressive},
        {"the end of the image before any frame", start + "\xFF\xD9" + progressive},
        {"ends inside the frame header", start + progressive.substr(0, 7)},
        {"ends inside a segment's length", start + table.substr(0, 3)},
        {"ends inside a segment", start + application.substr(0, 5)},
        {"ends in fill bytes", start + "\xFF\xFF\xFF"},
        {"a segment shorter than its length field",
         start + std::string("\xFF\xE0\x00\x01", 4) + progressive},
        {"a frame too short for its size",
         start + std::string("\xFF\xC0\x00\x06\x08\x01\x2C\x02", 8)},
        {"a byte between segments that starts no marker",
         start + std::string(1, '\0') + progressive},
        {"a height given later",
         start + std::string("\xFF\xC0\x00\x0B\x08\x00\x00\x02\x80\x01\x01", 11)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeOf(c.bytes), std::nullopt) << c.what;
}

} // namespace
} // namespace kavento::citymap
