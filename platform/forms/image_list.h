// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QIcon>

#include "platform/com/picture.h"
#include "platform/forms/control.h"

namespace kavento::forms {

// The pictures of an image list, shared with the lists that show them.
class ImageStore {
public:
    int count() const { return static_cast<int>(pictures_.size()); }
    // From 1; null (an empty icon) outside the list.
    com::ComPtr<com::IPicture> picture(int index) const;
    QIcon icon(int index) const;

private:
    friend class ImageList;
    std::vector<com::ComPtr<com::IPicture>> pictures_;
    std::vector<QIcon> icons_;
};

// An image list: pictures numbered from 1, for list views. Never shown itself.
class ImageList : public Control {
public:
    ImageList(Form& form, std::u16string name, Control* container);

    std::u16string_view kindName() const override { return u"ImageList"; }

    int count() const { return store_->count(); }
    // Appends a picture and returns its number; E_INVALIDARG for none.
    com::HRESULT add(com::ComPtr<com::IPicture> picture, int* index = nullptr);
    com::ComPtr<com::IPicture> picture(int index) const { return store_->picture(index); }
    QIcon icon(int index) const { return store_->icon(index); }
    void clear();

    std::shared_ptr<const ImageStore> store() const { return store_; }

protected:
    void applyBackColor(const QColor&) override {}

private:
    std::shared_ptr<ImageStore> store_;
};

} // namespace kavento::forms
