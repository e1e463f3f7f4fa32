#include "platform/forms/picture_box.h"

#include <QFrame>
#include <QPainter>

#include "platform/com/ole_color.h"
#include "platform/forms/twips.h"

namespace kavento::forms {

namespace {

// The inside of a picture box: where its picture is drawn and its controls live.
class Canvas final : public QWidget {
public:
    explicit Canvas(QWidget* parent)
        : QWidget(parent) {
        setAutoFillBackground(true);
        // Qt drops hover moves at a widget that does not track them; the picture box's own
        // mouse events must still hear of them.
        setMouseTracking(true);
    }
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull())
            return;
        QPainter p(this);
        p.drawImage(QPoint(0, 0), image_);
    }

private:
    QImage image_;
};

} // namespace

PictureBox::PictureBox(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new QFrame) {
    canvas_ = new Canvas(widget());
    setBorderStyle(1);
    addStandardMembers();
    addPictureMembers();
    members().add(
        com::DispatchMember::getter(u"ScaleWidth", member::ScaleWidth, [this](com::Variant& r) {
            r = scaleWidth();
            return com::S_OK;
        }));
    members().add(
        com::DispatchMember::getter(u"ScaleHeight", member::ScaleHeight, [this](com::Variant& r) {
            r = scaleHeight();
            return com::S_OK;
        }));
    setBackColor(backColor());
}

QWidget* PictureBox::clientWidget() const {
    return canvas_;
}

void PictureBox::setBorderStyle(int style) {
    borderStyle_ = style == 0 ? 0 : 1;
    auto* frame = static_cast<QFrame*>(widget());
    frame->setFrameStyle(borderStyle_ ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    frame->setLineWidth(borderStyle_ ? 2 : 0);
    geometryApplied();
}

float PictureBox::scaleWidth() const {
    return static_cast<float>(pixelsToTwipsX(canvas_->width()));
}

float PictureBox::scaleHeight() const {
    return static_cast<float>(pixelsToTwipsY(canvas_->height()));
}

void PictureBox::applyBackColor(const QColor& color) {
    Control::applyBackColor(color);
    QPalette p = canvas_->palette();
    p.setColor(QPalette::Window, color);
    canvas_->setPalette(p);
}

void PictureBox::applyPicture() {
    static_cast<Canvas*>(canvas_)->setImage(picture() ? picture()->image() : QImage());
}

void PictureBox::geometryApplied() {
    if (auto* frame = static_cast<QFrame*>(widget()))
        canvas_->setGeometry(frame->contentsRect());
}

} // namespace kavento::forms
