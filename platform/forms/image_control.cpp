#include "platform/forms/image_control.h"

#include <QPainter>

#include "platform/forms/twips.h"

namespace kavento::forms {

using namespace com;

namespace {

class ImageWidget final : public QWidget {
public:
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }
    void setStretch(bool stretch) {
        stretch_ = stretch;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull())
            return;
        QPainter p(this);
        if (stretch_) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(rect(), image_);
        } else {
            p.drawImage(QPoint(0, 0), image_);
        }
    }

private:
    QImage image_;
    bool stretch_ = false;
};

} // namespace

Image::Image(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new ImageWidget) {
    addEnabledMembers();
    addPictureMembers();
    addProperty<bool>(
        u"Stretch", member::Stretch, [this] { return Variant(stretch_); },
        [this](bool v) {
            setStretch(v);
            return S_OK;
        });
}

void Image::setStretch(bool stretch) {
    stretch_ = stretch;
    static_cast<ImageWidget*>(widget())->setStretch(stretch);
    fitToPicture();
}

void Image::applyPicture() {
    static_cast<ImageWidget*>(widget())->setImage(picture() ? picture()->image() : QImage());
    fitToPicture();
}

void Image::fitToPicture() {
    if (stretch_ || !picture())
        return;
    const QImage image = picture()->image();
    placeAt(left(), top(), static_cast<float>(pixelsToTwipsX(image.width())),
            static_cast<float>(pixelsToTwipsY(image.height())));
}

} // namespace kavento::forms
