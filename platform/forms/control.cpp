// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/control.h"

#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/ole_color.h"
#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"
#include "platform/forms/twips.h"

namespace kavento::forms {

using namespace com;

namespace {

// Maps the Qt buttons into the control's button bits; only left, right and middle count, so an
// event from any other button yields 0. Called with the one changing button for a press or release
// and with all held buttons for a move.
std::int16_t buttonBits(Qt::MouseButtons buttons) {
    std::int16_t bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= kLeftButton;
    if (buttons & Qt::RightButton)
        bits |= kRightButton;
    if (buttons & Qt::MiddleButton)
        bits |= kMiddleButton;
    return bits;
}

// Only Shift, Control and Alt are carried over; any other modifier adds no bit.
std::int16_t shiftBits(Qt::KeyboardModifiers modifiers) {
    std::int16_t bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= kShiftMask;
    if (modifiers & Qt::ControlModifier)
        bits |= kCtrlMask;
    if (modifiers & Qt::AltModifier)
        bits |= kAltMask;
    return bits;
}

// Reports CTL_E_INVALIDPROPERTYVALUE with a sentence that names the property and the control, and
// returns that status so a setter can return the call directly.
HRESULT invalidValue(const Control& c, const char* property) {
    return reportError(CTL_E_INVALIDPROPERTYVALUE,
                       "Invalid value for the property " + std::string(property) + " of " +
                           toUtf8(c.name()) + ".",
                       toUtf8(c.name()));
}

// The object of a control's Font property: reads and changes the font of that control for as
// long as the control lives (the identifiers are the platform's font members').
class FontObject final : public DispatchObject<IDispatch> {
public:
    // Holds the control's dispatch object rather than the control, and finds the control again on
    // each call, so when that lookup yields no control every member returns E_UNEXPECTED instead
    // of reaching a control that is gone.
    explicit FontObject(ComPtr<IDispatch> owner)
        : owner_(std::move(owner)) {
        // Size is added with a null field pointer, which add takes to mean the size; the others
        // write straight into their FontSpec field.
        add<std::u16string>(u"Name", 0, &FontSpec::name);
        add<float>(u"Size", 2, nullptr);
        add<bool>(u"Bold", 3, &FontSpec::bold);
        add<bool>(u"Italic", 4, &FontSpec::italic);
        add<bool>(u"Underline", 5, &FontSpec::underline);
        add<bool>(u"Strikethrough", 6, &FontSpec::strikethrough);
    }

private:
    Control* control() const { return formsTargetOf(owner_.get()).control; }

    // `field` null: the size, kept as a double.
    template <typename T, typename Field>
    void add(std::u16string name, DispId id, Field field) {
        // The getter reads the widget's font anew on each call, so it shows changes made by other
        // means too, such as the control's own FontName or FontBold.
        addMember(DispatchMember::getter(name, id, [this, field](Variant& r) {
            Control* c = control();
            if (!c)
                return E_UNEXPECTED;
            const FontSpec f = c->font();
            // The size is narrowed to float on the way out.
            if constexpr (std::is_same_v<Field, std::nullptr_t>)
                r = static_cast<float>(f.size);
            else
                r = f.*field;
            return S_OK;
        }));
        // Read, change one field, write back: setting Bold keeps the name, size and other flags as
        // they are.
        addMember(DispatchMember::putter<T>(std::move(name), id, [this, field](T v) {
            Control* c = control();
            if (!c)
                return E_UNEXPECTED;
            FontSpec f = c->font();
            if constexpr (std::is_same_v<Field, std::nullptr_t>) {
                // Written as a negated range so that NaN fails as well; 0 is refused, 2048
                // accepted.
                if (!(v > 0 && v <= 2048))
                    return CTL_E_INVALIDPROPERTYVALUE;
                f.size = v;
            } else {
                // An empty name is refused here because setFont would silently keep the old family
                // for it.
                if constexpr (std::is_same_v<T, std::u16string>) {
                    if (v.empty())
                        return CTL_E_INVALIDPROPERTYVALUE;
                }
                f.*field = std::move(v);
            }
            c->setFont(f);
            return S_OK;
        }));
    }

    ComPtr<IDispatch> owner_;
};

} // namespace

// Turns the widget's mouse events into the control's. Lives as a child of the widget.
class ControlWatcher final : public QObject {
public:
    // Parented to the widget, so Qt deletes the watcher with the widget; it holds the control by
    // reference and lives no longer than that widget.
    ControlWatcher(Control& control, QWidget* widget)
        : QObject(widget)
        , control_(control) {}

    // Always returns false, so the widget still handles every event itself; the filter only
    // reports.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPointF pos = me->position();
            // Positions count from the inside of a border, where the control's contents start.
            QPointF inside = pos;
            // When a client widget (such as a hosted component's surface) sits directly inside the
            // watched widget, its offset is taken off: a press at (10, 5) with the client at (2,
            // 2) becomes (8, 3).
            if (const QWidget* client = control_.clientWidget();
                client && client != watched && client->parentWidget() == watched)
                inside -= client->pos();
            MouseEvent e;
            e.shift = shiftBits(me->modifiers());
            // Pixels become twips through the screen factors; if twipsPerPixelX() were 15, an x of
            // 8 pixels would become 120 twips.
            e.x = static_cast<float>(inside.x() * twipsPerPixelX());
            e.y = static_cast<float>(inside.y() * twipsPerPixelY());
            // A move reports every button held; a press or release reports only the button that
            // changed.
            e.button = event->type() == QEvent::MouseMove ? buttonBits(me->buttons())
                                                          : buttonBits(me->button());
            // An event handler may take the control away (its form may go).
            const QPointer<ControlWatcher> alive(this);
            // The second delivery, the click, is made only if this watcher still exists, because
            // the handler run here may have deleted the control and its widget, which would leave
            // control_ dangling.
            control_.deliverMouse(static_cast<int>(event->type()), e);
            // A click counts only for a left release inside the widget's own rectangle, tested on
            // the unadjusted position; dragging off before releasing gives no click.
            if (alive && event->type() == QEvent::MouseButtonRelease &&
                me->button() == Qt::LeftButton &&
                static_cast<QWidget*>(watched)->rect().contains(pos.toPoint()))
                control_.deliverMouse(-1, e);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    Control& control_;
};

Control::Control(Form& form, std::u16string name, Control* container, QWidget* widget)
    : form_(form)
    , name_(std::move(name))
    , widget_(widget)
    , container_(container) {
    // Made first, so the members added below and any later lookups can already reach the control
    // through it.
    dispatch_ = makeObject<ControlDispatch>(this);
    QWidget* parent = container ? container->clientWidget() : form.clientWidget();
    // The widget goes into the container's client widget, or the form's when there is no
    // container.
    widget->setParent(parent);
    widget->setObjectName(QString::fromStdU16String(name_));
    // Mouse events belong to the control under the pointer, never to its container as well.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    // Tracking lets moves arrive with no button held, so onMouseMove also runs while the pointer
    // only hovers.
    widget->setMouseTracking(true);
    widget->installEventFilter(new ControlWatcher(*this, widget));
    widget->show();

    addReadOnlyProperty(u"Name", member::Name, [this] { return Variant(name_); });
    addProperty<std::u16string>(
        u"Tag", member::Tag, [this] { return Variant(tag_); },
        [this](std::u16string v) {
            tag_ = std::move(v);
            return S_OK;
        });
    addProperty<float>(
        u"Left", member::Left, [this] { return Variant(left_); },
        [this](float v) { return setLeft(v); });
    addProperty<float>(
        u"Top", member::Top, [this] { return Variant(top_); },
        [this](float v) { return setTop(v); });
    addProperty<float>(
        u"Width", member::Width, [this] { return Variant(width_); },
        [this](float v) { return setWidth(v); });
    addProperty<float>(
        u"Height", member::Height, [this] { return Variant(height_); },
        [this](float v) { return setHeight(v); });
    addProperty<bool>(
        u"Visible", member::Visible, [this] { return Variant(visible_); },
        [this](bool v) {
            setVisible(v);
            return S_OK;
        });
    addReadOnlyProperty(u"Container", member::Container, [this] {
        return container_ ? Variant(container_->dispatch()) : Variant(form_.dispatch());
    });
    // Assigning the form itself takes the control out of any container; assigning Nothing or any
    // object that is not a control of this form is refused.
    members().add(DispatchMember::putRef<Variant>(
        u"Container", member::Container, [this](const Variant& value) -> HRESULT {
            ComPtr<IDispatch> target;
            if (FAILED(value.toDispatch(target)))
                return DISP_E_TYPEMISMATCH;
            if (!target)
                return reportError(CTL_E_OBJECTREQUIRED,
                                   "The container of " + toUtf8(name_) + " cannot be Nothing.",
                                   toUtf8(name_));
            // A control of another form passes this test and is then refused by setContainer with
            // its own message.
            const FormsTarget found = formsTargetOf(target.get());
            if (found.form && found.form == &form_)
                return setContainer(nullptr);
            if (!found.control)
                return reportError(CTL_E_INVALIDPROPERTYVALUE,
                                   "The new container of " + toUtf8(name_) +
                                       " is not a control of its form.",
                                   toUtf8(name_));
            return setContainer(found.control);
        }));
}

Control::~Control() {
    // Controls that sat in this one lose their container pointer here, so none is left pointing at
    // a destroyed control.
    for (Control* c : form_.controls()) {
        if (c->container_ == this)
            c->container_ = nullptr;
    }
    if (container_)
        container_->controlLeft(*this);
    // Detached before the widget goes, since script may still hold the dispatch object after the
    // control is gone.
    dispatch_->detach();
    delete widget_.data();
}

HRESULT Control::setLeft(float value) {
    return move(value, top_, width_, height_);
}

HRESULT Control::setTop(float value) {
    return move(left_, value, width_, height_);
}

HRESULT Control::setWidth(float value) {
    // The negated test refuses NaN as well as negative sizes, reported under the property that was
    // set.
    if (!(value >= 0))
        return invalidValue(*this, "Width");
    return move(left_, top_, value, height_);
}

HRESULT Control::setHeight(float value) {
    if (!(value >= 0))
        return invalidValue(*this, "Height");
    return move(left_, top_, width_, value);
}

// All four values are checked before any is stored, so a failing call leaves the position and size
// as they were; infinities are refused too.
HRESULT Control::move(float left, float top, float width, float height) {
    if (!std::isfinite(left))
        return invalidValue(*this, "Left");
    if (!std::isfinite(top))
        return invalidValue(*this, "Top");
    if (!std::isfinite(width) || width < 0)
        return invalidValue(*this, "Width");
    if (!std::isfinite(height) || height < 0)
        return invalidValue(*this, "Height");
    placeAt(left, top, width, height);
    return S_OK;
}

// Stores without checks: callers pass finite values and non-negative sizes.
void Control::placeAt(float left, float top, float width, float height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    applyGeometry();
}

// Holds nest: only the release of the last hold applies the geometry, and only if a change was
// deferred meanwhile.
Control::GeometryHold::GeometryHold(Control& control)
    : control_(control) {
    ++control_.geometryHolds_;
}

Control::GeometryHold::~GeometryHold() {
    if (--control_.geometryHolds_ == 0 && control_.geometryPending_)
        control_.applyGeometry();
}

void Control::applyGeometry() {
    if (!widget_)
        return;
    // The twips values are already stored, so the one deferred apply uses the latest of any number
    // of changes.
    if (geometryHolds_ > 0) {
        geometryPending_ = true;
        return;
    }
    geometryPending_ = false;
    const int x = twipsToPixelsX(left_);
    const int y = twipsToPixelsY(top_);
    // The right and bottom edges are rounded on their own, so that controls that meet in
    // twips meet in pixels.
    const int w = twipsToPixelsX(static_cast<double>(left_) + width_) - x;
    // A control ending at 300 twips and its neighbour starting at 300 get the same pixel edge;
    // rounding each width on its own could leave a one-pixel gap or overlap.
    const int h = twipsToPixelsY(static_cast<double>(top_) + height_) - y;
    // max keeps a size that rounding left negative at zero.
    const QRect geometry(x, y, std::max(0, w), std::max(0, h));
    if (!scrollIntoPlace(geometry))
        widget_->setGeometry(geometry);
    // Runs after either way of placing, so subclasses can follow the new size (a component host
    // tells its component its extent).
    geometryApplied();
}

bool Control::scrollIntoPlace(const QRect& geometry) {
    // A control that covers its container alone, before and after a move, moves by scrolling the
    // container: what stays in sight is copied where it goes and only what comes into sight is
    // painted (a dragged map). A plain move repaints all of it whenever anything overlaps the
    // container, as the map's horizontal bar does.
    QWidget* parent = widget_->parentWidget();
    const QRect old = widget_->geometry();
    // Only a real move of a shown widget that keeps its size, in a shown parent, qualifies.
    if (!parent || !widget_->isVisible() || geometry.size() != old.size() ||
        geometry.topLeft() == old.topLeft() || !parent->testAttribute(Qt::WA_WState_Visible))
        return false;
    const QRect inside = parent->rect();
    // Both the old and the new rectangle must cover all of the parent, or scrolling would expose
    // or hide the wrong area.
    if (!old.contains(inside) || !geometry.contains(inside))
        return false;
    // QWidget::scroll moves the parent's child widgets along with its contents, so any other child
    // widget would be shifted too; windows are not counted.
    for (const QObject* child : parent->children()) {
        if (child != widget_ && child->isWidgetType() &&
            !static_cast<const QWidget*>(child)->isWindow())
            return false;
    }
    parent->scroll(geometry.x() - old.x(), geometry.y() - old.y());
    // False when the scroll did not land the widget exactly there, so the caller falls back to
    // setGeometry.
    return widget_->geometry() == geometry;
}

void Control::setVisible(bool visible) {
    // The flag is kept even without a widget; setContainer applies it again after reparenting.
    visible_ = visible;
    if (widget_)
        widget_->setVisible(visible);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    // A parked control stays disabled whatever Enabled says; enabled_ keeps the program's setting.
    if (widget_)
        widget_->setEnabled(enabled && !parked_);
}

HRESULT Control::setContainer(Control* target) {
    // Setting the current container again does nothing and raises no notification.
    if (target == container_)
        return S_OK;
    if (target) {
        std::string why;
        if (&target->form() != &form_)
            why = " belongs to another form.";
        else if (!target->isContainer() || !target->clientWidget())
            why = " cannot contain other controls.";
        // Walks up from the target through its containers: if this control is met, the move would
        // make a loop. With A containing B, setting A's container to B meets A and is refused. The
        // loop stops at the first reason found.
        for (Control* c = target; why.empty() && c; c = c->container()) {
            if (c == this)
                why = " is " + toUtf8(name_) + " itself or lies inside it.";
        }
        if (!why.empty())
            return reportError(CTL_E_INVALIDPROPERTYVALUE,
                               "Cannot move " + toUtf8(name_) + " into " + toUtf8(target->name()) +
                                   ": " + toUtf8(target->name()) + why,
                               toUtf8(name_));
    }
    Control* old = container_;
    container_ = target;
    if (widget_) {
        // The stored twips now count from the new parent, so the geometry is applied again;
        // setParent hides a widget, hence setVisible, and raise puts it above its new siblings.
        widget_->setParent(target ? target->clientWidget() : form_.clientWidget());
        applyGeometry();
        widget_->setVisible(visible_);
        widget_->raise();
    }
    // The old container hears of the departure before the new one hears of the arrival.
    if (old)
        old->controlLeft(*this);
    if (target)
        target->controlEntered(*this);
    return S_OK;
}

// Direct children only, in the form's order of controls; found by a scan of all controls of the
// form.
std::vector<Control*> Control::containedControls() const {
    std::vector<Control*> result;
    for (Control* c : form_.controls()) {
        if (c->container_ == this)
            result.push_back(c);
    }
    return result;
}

HRESULT Control::setBackColor(OleColor color) {
    QColor c;
    if (FAILED(translateColor(color, c, QApplication::palette())))
        return E_INVALIDARG;
    // The colour value as set is stored, not the translated QColor; a failed translation leaves
    // both the stored value and the widget unchanged.
    backColor_ = color;
    applyBackColor(c);
    return S_OK;
}

HRESULT Control::setForeColor(OleColor color) {
    QColor c;
    if (FAILED(translateColor(color, c, QApplication::palette())))
        return E_INVALIDARG;
    foreColor_ = color;
    applyForeColor(c);
    return S_OK;
}

void Control::applyBackColor(const QColor& color) {
    if (!widget_)
        return;
    QPalette p = widget_->palette();
    // autoFillBackground is needed for a plain widget to paint its Window colour at all.
    p.setColor(QPalette::Window, color);
    widget_->setPalette(p);
    widget_->setAutoFillBackground(true);
}

void Control::applyForeColor(const QColor& color) {
    if (!widget_)
        return;
    QPalette p = widget_->palette();
    // Three roles cover labels, text fields and buttons.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget_->setPalette(p);
}

void Control::setPicture(ComPtr<IPicture> picture) {
    picture_ = std::move(picture);
    applyPicture();
}

FontSpec Control::font() const {
    FontSpec f;
    // Without a widget a default FontSpec is returned.
    if (!widget_)
        return f;
    const QFont q = widget_->font();
    f.name = q.family().toStdU16String();
    f.size = q.pointSizeF();
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikethrough = q.strikeOut();
    return f;
}

void Control::setFont(const FontSpec& font) {
    if (!widget_)
        return;
    QFont q = widget_->font();
    // An empty name or a size that is not positive leaves that part of the font unchanged; the
    // four flags are always applied.
    if (!font.name.empty())
        q.setFamilies({QString::fromStdU16String(font.name)});
    if (font.size > 0)
        q.setPointSizeF(font.size);
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setStrikeOut(font.strikethrough);
    widget_->setFont(q);
}

void Control::setFocus() {
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::isTabStop() const {
    return widget_ && widget_->focusPolicy() != Qt::NoFocus;
}

void Control::setParked(bool parked, QWidget* successor) {
    // Does nothing without a widget or when the state is unchanged.
    if (!widget_ || parked == parked_)
        return;
    parked_ = parked;
    if (parked) {
        const QWidget* focus = QApplication::focusWidget();
        // Focus inside the control is moved away before it is disabled, to the successor when one
        // is given, else cleared.
        if (focus && (focus == widget_ || widget_->isAncestorOf(focus))) {
            if (successor)
                successor->setFocus(Qt::OtherFocusReason);
            else
                widget_->clearFocus();
        }
    }
    // Disabled, the keyboard passes it by; it keeps its place in the tab order. The control's
    // own Enabled setting is kept for when it is shown again.
    widget_->setEnabled(enabled_ && !parked_);
}

void Control::setAccessibleName(std::u16string_view name) {
    if (!widget_)
        return;
    const QString text = toQString(name);
    widget_->setAccessibleName(text);
    if (QWidget* proxy = widget_->focusProxy())
        proxy->setAccessibleName(text);
    // Parts that hand their focus to the control (a combo box's edit field).
    for (QWidget* part : widget_->findChildren<QWidget*>()) {
        if (part->focusProxy() == widget_)
            part->setAccessibleName(text);
    }
}

ComPtr<IDispatch> Control::dispatch() const {
    return ComPtr<IDispatch>(dispatch_);
}

void Control::addStandardMembers() {
    addEnabledMembers();
    addBackColorMembers();
    addForeColorMembers();
    addFontMembers();
    addTabIndexMembers();
}

void Control::addEnabledMembers() {
    addProperty<bool>(
        u"Enabled", member::Enabled, [this] { return Variant(enabled_); },
        [this](bool v) {
            setEnabled(v);
            return S_OK;
        });
}

void Control::addBackColorMembers() {
    addProperty<OleColor>(
        u"BackColor", member::BackColor, [this] { return Variant::color(backColor_); },
        [this](OleColor v) {
            // Any failure to take the colour is reported as an invalid value of this property.
            return FAILED(setBackColor(v)) ? invalidValue(*this, "BackColor") : S_OK;
        });
}

void Control::addForeColorMembers() {
    addProperty<OleColor>(
        u"ForeColor", member::ForeColor, [this] { return Variant::color(foreColor_); },
        [this](OleColor v) {
            return FAILED(setForeColor(v)) ? invalidValue(*this, "ForeColor") : S_OK;
        });
}

void Control::addPictureMembers() {
    // Nothing when no picture is set.
    addReadOnlyProperty(u"Picture", member::Picture, [this] {
        return picture_ ? Variant(ComPtr<IDispatch>(picture_)) : Variant::nothing();
    });
    const auto put = [this](const Variant& value) -> HRESULT {
        ComPtr<IPicture> p;
        if (FAILED(pictureFromVariant(value, p)))
            return DISP_E_TYPEMISMATCH;
        setPicture(std::move(p));
        return S_OK;
    };
    members().add(DispatchMember::putRef<Variant>(u"Picture", member::Picture, put));
    // Set and plain assignment accept the same values and do the same thing.
    members().add(DispatchMember::putter<Variant>(u"Picture", member::Picture, put));
}

void Control::addFontMembers() {
    // Each read makes a new font object over this control's dispatch; two reads give distinct
    // objects that both show the live font.
    addReadOnlyProperty(u"Font", member::Font,
                        [this] { return Variant(makeObject<FontObject>(dispatch())); });
    // Taking over another font object's settings.
    members().add(DispatchMember::putRef<ComPtr<IDispatch>>(
        u"Font", member::Font, [this](ComPtr<IDispatch> source) -> HRESULT {
            if (!source)
                return CTL_E_INVALIDPROPERTYVALUE;
            FontSpec f;
            Variant v;
            HRESULT hr = S_OK;
            // After the first failing read or conversion no further property is read, and hr keeps
            // that failure: a source without Strikethrough makes the whole assignment fail with
            // nothing changed.
            const auto read = [&](std::u16string_view name, auto convert) {
                if (SUCCEEDED(hr) && SUCCEEDED(hr = getProperty(source.get(), name, v)))
                    hr = convert(v);
            };
            read(u"Name", [&](const Variant& x) { return x.toString(f.name); });
            read(u"Size", [&](const Variant& x) { return x.toR8(f.size); });
            read(u"Bold", [&](const Variant& x) { return x.toBool(f.bold); });
            read(u"Italic", [&](const Variant& x) { return x.toBool(f.italic); });
            read(u"Underline", [&](const Variant& x) { return x.toBool(f.underline); });
            read(u"Strikethrough", [&](const Variant& x) { return x.toBool(f.strikethrough); });
            if (FAILED(hr))
                return hr;
            // Checked only after all six values are read, with the same limits as FontName and
            // FontSize.
            if (f.name.empty() || !(f.size > 0 && f.size <= 2048))
                return invalidValue(*this, "Font");
            setFont(f);
            return S_OK;
        }));
    addProperty<std::u16string>(
        u"FontName", member::FontName, [this] { return Variant(font().name); },
        [this](std::u16string v) {
            if (v.empty())
                return invalidValue(*this, "FontName");
            FontSpec f = font();
            f.name = std::move(v);
            setFont(f);
            return S_OK;
        });
    addProperty<float>(
        u"FontSize", member::FontSize, [this] { return Variant(static_cast<float>(font().size)); },
        [this](float v) {
            // Same range as the font object's Size, NaN refused.
            if (!(v > 0 && v <= 2048))
                return invalidValue(*this, "FontSize");
            FontSpec f = font();
            f.size = v;
            setFont(f);
            return S_OK;
        });
    // Strikethrough gets no property of its own here; it is reached only through the Font object.
    const auto flag = [this](std::u16string name, DispId id, bool FontSpec::*field) {
        addProperty<bool>(
            std::move(name), id, [this, field] { return Variant(font().*field); },
            [this, field](bool v) {
                FontSpec f = font();
                f.*field = v;
                setFont(f);
                return S_OK;
            });
    };
    flag(u"FontBold", member::FontBold, &FontSpec::bold);
    flag(u"FontItalic", member::FontItalic, &FontSpec::italic);
    flag(u"FontUnderline", member::FontUnderline, &FontSpec::underline);
}

void Control::addTabIndexMembers() {
    addProperty<std::int16_t>(
        u"TabIndex", member::TabIndex,
        [this] { return Variant(static_cast<std::int16_t>(tabIndex_)); },
        [this](std::int16_t v) {
            // Negative values are refused; this setter only stores the value.
            if (v < 0)
                return invalidValue(*this, "TabIndex");
            tabIndex_ = v;
            return S_OK;
        });
    members().add(DispatchMember::method(u"SetFocus", member::SetFocus, [this] {
        setFocus();
        return S_OK;
    }));
}

void Control::deliverMouse(int type, const MouseEvent& event) {
    // type is a QEvent type, or -1 for a left release inside the control.
    switch (type) {
    case QEvent::MouseButtonPress:
        // Marks the start of a click that only a left release inside this control completes.
        if (event.button == kLeftButton)
            leftPressed_ = true;
        if (onMouseDown)
            onMouseDown(event);
        break;
    case QEvent::MouseButtonDblClick: {
        // The second press of a double-click: the first click already raised Click, and this
        // one raises DblClick in its place (mouse down and up still come).
        const bool left = event.button == kLeftButton;
        // Clearing the mark keeps the release after a double-click from raising a second Click:
        // press, release (Click), second press (DblClick), release (no Click).
        if (left)
            leftPressed_ = false;
        if (onMouseDown)
            onMouseDown(event);
        if (left && raisesMouseClick() && onDblClick)
            onDblClick();
        break;
    }
    case QEvent::MouseMove:
        if (onMouseMove)
            onMouseMove(event);
        break;
    case QEvent::MouseButtonRelease:
        if (onMouseUp)
            onMouseUp(event);
        break;
    case -1: // a left release inside the control
        // The mark is cleared whether or not Click runs, so a later release needs a new press.
        if (leftPressed_ && raisesMouseClick() && onClick) {
            leftPressed_ = false;
            onClick();
        }
        leftPressed_ = false;
        break;
    default:
        break;
    }
}

} // namespace kavento::forms
