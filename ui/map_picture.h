// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>

#include <QImage>
#include <QSize>

namespace kavento::ui {

// The map the window shows in place of the built-in one: a picture at hand, or one of a known
// size that is decoded when the map first shows (a feed's map read from the cache: the window
// starts on the other tab, and decoding it would only hold the start up).
class MapPicture {
public:
    MapPicture() = default;
    // A picture at hand; a null image is no map.
    MapPicture(QImage image) // NOLINT(google-explicit-constructor): a picture is a map
        : image_(std::move(image)) {}
    // An opaque picture of `size` made by `decode` when it is first needed. `decode` is called at
    // most once by the window; a null image from it shows as an empty map.
    static MapPicture deferred(QSize size, std::function<QImage()> decode);

    bool isNull() const { return !decode_ && image_.isNull(); }
    bool isDeferred() const { return static_cast<bool>(decode_); }
    QSize size() const { return decode_ ? size_ : image_.size(); }
    // The picture: the one at hand, or decoded now (each call decodes it again).
    QImage image() const { return decode_ ? decode_() : image_; }
    // How a deferred picture is decoded; empty for a picture at hand.
    const std::function<QImage()>& decoder() const { return decode_; }

private:
    QImage image_;
    QSize size_;
    std::function<QImage()> decode_;
};

inline MapPicture MapPicture::deferred(QSize size, std::function<QImage()> decode) {
    MapPicture map;
    map.size_ = size;
    map.decode_ = std::move(decode);
    return map;
}

} // namespace kavento::ui
