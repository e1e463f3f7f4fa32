// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QImage>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace kavento::com {

// The standard picture object: an image behind a dispatch interface, passed wherever a
// property holds a picture. "No picture" is a null dispatch pointer (Variant::nothing()), not
// an object with an empty image.
//
// Late-bound members: Type (1, a bitmap), Width and Height (in HIMETRIC, 0.01 mm, from the
// image's resolution).
class IPicture : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr Guid iid = Guid::fromLiteral("{25F8CE08-2BC7-4CE6-B5C9-A6D9AE45A80C}");

    virtual QImage image() const = 0;
    // The image's size and whether it has an alpha channel, known without the image where the
    // picture decodes it only when first asked for it.
    virtual QSize size() const = 0;
    virtual bool hasAlphaChannel() const = 0;

protected:
    ~IPicture() = default;
};

inline constexpr DispId DISPID_PICT_TYPE = 3;
inline constexpr DispId DISPID_PICT_WIDTH = 4;
inline constexpr DispId DISPID_PICT_HEIGHT = 5;

// A picture of `image`; a null image gives a null pointer ("no picture").
ComPtr<IPicture> makePicture(const QImage& image);

// A picture whose image `decode` makes when it is first asked for (a large picture that may never
// be shown costs nothing until it is); `size` and `alpha` are the image's. An image of another
// size than promised is scaled to it, so that whoever placed something by the size stays right.
// Null for an empty size.
ComPtr<IPicture> makeDeferredPicture(QSize size, bool alpha, std::function<QImage()> decode);

// The picture a Variant holds: S_OK with a null pointer for Nothing (or Empty), S_OK with the
// picture, DISP_E_TYPEMISMATCH for a value that is no picture object.
HRESULT pictureFromVariant(const Variant& value, ComPtr<IPicture>& picture);

// The image of a picture Variant, a null image for Nothing or anything that is no picture.
QImage imageOf(const Variant& value);

} // namespace kavento::com
