// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/scroll_bar.h"

#include <algorithm>

#include <QEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kavento::forms {

using namespace com;

namespace {

// Shows which scroll bar has the focus: the style draws none on the bar itself.
class FocusMark final : public QObject {
public:
    explicit FocusMark(QScrollBar* bar)
        : QObject(bar)
        , frame_(new QFocusFrame(bar)) {
        // Out of sight until a bar has the focus: shown, it would be painted with the bar every
        // time the bar is.
        frame_->hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!frame_)
            return false;
        if (event->type() == QEvent::FocusIn)
            frame_->setWidget(static_cast<QWidget*>(watched));
        else if (event->type() == QEvent::FocusOut)
            frame_->setWidget(nullptr);
        return false;
    }

private:
    // It stands beside the bar, in the bar's container, which may go first.
    QPointer<QFocusFrame> frame_;
};

// The keys move the thumb the way they point: Down, Right and Page Down towards the end of the
// bar, End to it (Qt would turn the horizontal arrows round along with the wheel's direction).
class ScrollBarWidget final : public QScrollBar {
public:
    explicit ScrollBarWidget(Qt::Orientation orientation)
        : QScrollBar(orientation) {}

    // Min above Max: the bar is drawn the other way round, its thumb's end is the low values.
    bool reversed = false;

protected:
    // A new value repaints where the thumb was and where it is, not the whole bar: a map dragged
    // moves both bars at every step. At either end the whole bar is repainted, for a style that
    // shows an arrow there as disabled.
    void sliderChange(SliderChange change) override {
        const QRect thumb = thumbRect();
        if (change == SliderValueChange && thumb_.isValid() && thumb.isValid() &&
            value() != minimum() && value() != maximum() && !atEnd_) {
            update(thumb_ | thumb);
        } else {
            QScrollBar::sliderChange(change);
        }
        thumb_ = thumb;
        atEnd_ = value() == minimum() || value() == maximum();
    }
    void resizeEvent(QResizeEvent* event) override {
        QScrollBar::resizeEvent(event);
        thumb_ = thumbRect();
    }

    void keyPressEvent(QKeyEvent* event) override {
        const SliderAction action = actionOf(event->key());
        if (action == SliderNoAction) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        triggerAction(action);
        event->accept();
    }

private:
    QRect thumbRect() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       this);
    }

    QRect thumb_;
    bool atEnd_ = true;

    // The action of a key for this bar. Down and Right step towards the end of the bar, Up and
    // Left towards its start, whichever way it lies.
    SliderAction actionOf(int key) const {
        bool forward = true;
        SliderAction step = SliderNoAction;
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Left:
            forward = key == Qt::Key_Down || key == Qt::Key_Right;
            step = SliderSingleStepAdd;
            break;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            forward = key == Qt::Key_PageDown;
            step = SliderPageStepAdd;
            break;
        case Qt::Key_End:
        case Qt::Key_Home:
            forward = key == Qt::Key_End;
            step = SliderToMaximum;
            break;
        default:
            return SliderNoAction;
        }
        // Towards the end of a reversed bar is towards its low values.
        const bool raise = forward != reversed;
        switch (step) {
        case SliderSingleStepAdd:
            return raise ? SliderSingleStepAdd : SliderSingleStepSub;
        case SliderPageStepAdd:
            return raise ? SliderPageStepAdd : SliderPageStepSub;
        default:
            return raise ? SliderToMaximum : SliderToMinimum;
        }
    }
};

} // namespace

ScrollBar::ScrollBar(Form& form, std::u16string name, Control* container,
                     Qt::Orientation orientation)
    : Control(form, std::move(name), container, new ScrollBarWidget(orientation))
    , orientation_(orientation) {
    // A tab stop: with the focus, the arrow, page, Home and End keys move it.
    scrollBar()->setFocusPolicy(Qt::StrongFocus);
    // The bar fills its own background: a bar that moves with every step of a drag then repaints
    // itself alone, not whatever lies under it.
    scrollBar()->setAutoFillBackground(true);
    scrollBar()->installEventFilter(new FocusMark(scrollBar()));
    applyRange();
    scrollBar()->setSingleStep(smallChange_);
    scrollBar()->setPageStep(largeChange_);
    QObject::connect(scrollBar(), &QScrollBar::valueChanged, scrollBar(), [this] {
        if (onChange)
            onChange();
    });

    addEnabledMembers();
    addTabIndexMembers();
    const auto property = [this](std::u16string name, DispId id,
                                 std::int16_t (ScrollBar::*get)() const,
                                 HRESULT (ScrollBar::*set)(std::int16_t)) {
        addProperty<std::int16_t>(
            std::move(name), id, [this, get] { return Variant((this->*get)()); },
            [this, set](std::int16_t v) { return (this->*set)(v); });
    };
    property(u"Min", member::Min, &ScrollBar::min, &ScrollBar::setMin);
    property(u"Max", member::Max, &ScrollBar::max, &ScrollBar::setMax);
    property(u"SmallChange", member::SmallChange, &ScrollBar::smallChange,
             &ScrollBar::setSmallChange);
    property(u"LargeChange", member::LargeChange, &ScrollBar::largeChange,
             &ScrollBar::setLargeChange);
    property(u"Value", member::Value, &ScrollBar::value, &ScrollBar::setValue);
}

std::u16string_view ScrollBar::kindName() const {
    return orientation_ == Qt::Horizontal ? u"HScrollBar" : u"VScrollBar";
}

QScrollBar* ScrollBar::scrollBar() const {
    return static_cast<QScrollBar*>(widget());
}

std::int16_t ScrollBar::value() const {
    return scrollBar() ? static_cast<std::int16_t>(scrollBar()->value()) : min_;
}

void ScrollBar::applyRange() {
    // Qt wants the smaller end first; a reversed range is shown the other way round. A scroll
    // bar's controls are inverted to begin with (the wheel turned down moves its thumb down,
    // raising the value); a reversed range turns that back, so that the thumb still moves the
    // way the wheel goes. The keys are the widget's own (above).
    scrollBar()->setInvertedAppearance(min_ > max_);
    scrollBar()->setInvertedControls(min_ <= max_);
    static_cast<ScrollBarWidget*>(scrollBar())->reversed = min_ > max_;
    scrollBar()->setRange(std::min(min_, max_), std::max(min_, max_));
}

HRESULT ScrollBar::setMin(std::int16_t value) {
    min_ = value;
    applyRange();
    return S_OK;
}

HRESULT ScrollBar::setMax(std::int16_t value) {
    max_ = value;
    applyRange();
    return S_OK;
}

HRESULT ScrollBar::setSmallChange(std::int16_t value) {
    if (value < 1)
        return CTL_E_INVALIDPROPERTYVALUE;
    smallChange_ = value;
    scrollBar()->setSingleStep(value);
    return S_OK;
}

HRESULT ScrollBar::setLargeChange(std::int16_t value) {
    if (value < 1)
        return CTL_E_INVALIDPROPERTYVALUE;
    largeChange_ = value;
    scrollBar()->setPageStep(value);
    return S_OK;
}

HRESULT ScrollBar::setValue(std::int16_t value) {
    if (value < std::min(min_, max_) || value > std::max(min_, max_))
        return CTL_E_INVALIDPROPERTYVALUE;
    // QScrollBar reports a change only when the value really changes.
    scrollBar()->setValue(value);
    return S_OK;
}

} // namespace kavento::forms
