// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/image_list.h"

#include <QPixmap>

namespace kavento::forms {

using namespace com;

// Numbers start at 1, so number n is slot n - 1. Zero, negative numbers and numbers past count()
// return an empty pointer. With three pictures, 3 reads slot 2 and 4 returns empty.
ComPtr<IPicture> ImageStore::picture(int index) const {
    if (index < 1 || index > count())
        return {};
    return pictures_[static_cast<std::size_t>(index - 1)];
}

// Uses the same numbering as picture(). add() and clear() keep icons_ in step with pictures_.
QIcon ImageStore::icon(int index) const {
    if (index < 1 || index > count())
        return {};
    return icons_[static_cast<std::size_t>(index - 1)];
}

ImageList::ImageList(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QWidget)
    , store_(std::make_shared<ImageStore>()) {
    // The widget only gives the control a place on the form.
    widget()->hide();
    addReadOnlyProperty(u"Count", member::Count,
                        [this] { return Variant(static_cast<std::int32_t>(count())); });
}

HRESULT ImageList::add(ComPtr<IPicture> picture, int* index) {
    if (!picture)
        return E_INVALIDARG;
    // The icon is built before the next line moves `picture` away. Swapping the two lines would
    // read a moved-from pointer.
    store_->icons_.push_back(QIcon(QPixmap::fromImage(picture->image())));
    store_->pictures_.push_back(std::move(picture));
    // The number is the count after the append, so the first picture added gets 1.
    if (index)
        *index = count();
    return S_OK;
}

void ImageList::clear() {
    store_->pictures_.clear();
    store_->icons_.clear();
}

} // namespace kavento::forms
