// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG frame-header reader, given any bytes as a picture file: a size it finds is never empty,
// and the reader stops at the header, so bytes after it change nothing.

#include "citymap/jpeg_frame.h"
#include "fuzz/fuzz_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavento::citymap::FrameSize;
    using kavento::citymap::jpegFrameSize;
    const std::optional<FrameSize> found = jpegFrameSize({data, size});
    if (!found) {
        return 0;
    }
    FUZZ_CHECK(found->width >= 1 && found->height >= 1);
    std::vector<unsigned char> longer(data, data + size);
    longer.insert(longer.end(), data, data + size);
    FUZZ_CHECK(jpegFrameSize(longer) == found);
    return 0;
}
