// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/picture.h"

#include <cmath>

#include "platform/com/dispatch_object.h"

namespace kavento::com {

namespace {

// Pixels -> HIMETRIC at the image's resolution (96 dpi when it has none).
std::int32_t himetric(int pixels, int dotsPerMeter) {
    // With no stored resolution 96 dpi is used, which is about 3779.5 dots per metre. HIMETRIC
    // counts 100000 units per metre, so 96 pixels at 96 dpi give 96 / 3779.5 * 100000, about 2540.
    const double dpm = dotsPerMeter > 0 ? dotsPerMeter : 96 / 0.0254;
    return static_cast<std::int32_t>(std::lround(pixels / dpm * 100000.0));
}

// Holds either a ready image or a decode function run on first use. Size and alpha are set from
// the start either way, so callers can lay out without decoding.
class Picture final : public DispatchObject<IPicture> {
public:
    explicit Picture(QImage image)
        : image_(std::move(image))
        , size_(image_.size())
        , alpha_(image_.hasAlphaChannel()) {
        addMembers();
    }
    Picture(QSize size, bool alpha, std::function<QImage()> decode)
        : size_(size)
        , alpha_(alpha)
        , decode_(std::move(decode)) {
        addMembers();
    }

    // The first call runs decode once, clears it and caches the result in the mutable image_, so
    // later calls return the cache. A null result becomes a cleared image of the promised size and
    // format, and a result of another size is scaled to size_.
    QImage image() const override {
        if (decode_) {
            QImage image = decode_();
            decode_ = nullptr;
            if (image.isNull()) {
                image = QImage(size_, alpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
                image.fill(Qt::transparent);
            } else if (image.size() != size_) {
                image = image.scaled(size_);
            }
            image_ = std::move(image);
        }
        return image_;
    }
    QSize size() const override { return size_; }
    bool hasAlphaChannel() const override { return alpha_; }

private:
    void addMembers() {
        addMember(DispatchMember::getter(u"Type", DISPID_PICT_TYPE, [](Variant& r) {
            r = std::int16_t{1};
            return S_OK;
        }));
        // Width and Height call image() to get the resolution, so reading either forces a deferred
        // picture to decode.
        addMember(DispatchMember::getter(u"Width", DISPID_PICT_WIDTH, [this](Variant& r) {
            r = himetric(size_.width(), image().dotsPerMeterX());
            return S_OK;
        }));
        addMember(DispatchMember::getter(u"Height", DISPID_PICT_HEIGHT, [this](Variant& r) {
            r = himetric(size_.height(), image().dotsPerMeterY());
            return S_OK;
        }));
    }

    mutable QImage image_;
    const QSize size_;
    const bool alpha_;
    mutable std::function<QImage()> decode_;
};

} // namespace

// A null image gives a null pointer, the "no picture" form, rather than an object around an empty
// image.
ComPtr<IPicture> makePicture(const QImage& image) {
    if (image.isNull())
        return {};
    return makeObject<Picture>(image);
}

ComPtr<IPicture> makeDeferredPicture(QSize size, bool alpha, std::function<QImage()> decode) {
    if (size.isEmpty() || !decode)
        return {};
    return makeObject<Picture>(size, alpha, std::move(decode));
}

// `picture` is reset first, so every return leaves it defined. Empty and a null object both give
// S_OK with a null pointer. A value that is no object, or an object without IPicture, gives
// DISP_E_TYPEMISMATCH.
HRESULT pictureFromVariant(const Variant& value, ComPtr<IPicture>& picture) {
    picture.reset();
    if (value.isEmpty())
        return S_OK;
    ComPtr<IUnknown> object;
    if (FAILED(value.toUnknown(object)))
        return DISP_E_TYPEMISMATCH;
    if (!object)
        return S_OK;
    return FAILED(object.as(picture)) ? DISP_E_TYPEMISMATCH : S_OK;
}

QImage imageOf(const Variant& value) {
    ComPtr<IPicture> picture;
    // Failures and Nothing both collapse here into a null QImage.
    if (FAILED(pictureFromVariant(value, picture)) || !picture)
        return QImage();
    return picture->image();
}

} // namespace kavento::com
