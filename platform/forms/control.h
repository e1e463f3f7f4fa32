// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "platform/com/picture.h"
#include "platform/com/variant.h"
#include "platform/forms/control_dispatch.h"

namespace kavento::forms {

class Form;

// A font as controls carry it; the size is in points.
struct FontSpec {
    std::u16string name;
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    bool operator==(const FontSpec&) const = default;
};

// Mouse buttons and shift keys numbered as the host's language numbers them.
inline constexpr std::int16_t kLeftButton = 1;
inline constexpr std::int16_t kRightButton = 2;
inline constexpr std::int16_t kMiddleButton = 4;
inline constexpr std::int16_t kShiftMask = 1;
inline constexpr std::int16_t kCtrlMask = 2;
inline constexpr std::int16_t kAltMask = 4;

// A mouse event of a control: the button that went down or up (for a move, the buttons held),
// the shift keys, and the position in twips from the control's top-left corner.
struct MouseEvent {
    std::int16_t button = 0;
    std::int16_t shift = 0;
    float x = 0;
    float y = 0;
};

// A VB-style control over a Qt widget: a name, a tag, its place in twips inside its container
// (the form, a picture box, a tab of a tabbed container, a hosted component's surface), and
// its properties late-bound through dispatch(). Controls are made and owned by their form
// (Form::add); the widget belongs to the control.
class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    Form& form() const { return form_; }
    const std::u16string& name() const { return name_; }
    // The kind as the original platform names it ("PictureBox", "CommandButton", ...).
    virtual std::u16string_view kindName() const = 0;
    QWidget* widget() const { return widget_; }

    const std::u16string& tag() const { return tag_; }
    void setTag(std::u16string_view tag) { tag_.assign(tag); }

    // Geometry in twips, relative to the container. Each value reads back exactly as it was
    // assigned; the widget stands at the nearest pixels.
    float left() const { return left_; }
    float top() const { return top_; }
    float width() const { return width_; }
    float height() const { return height_; }
    // CTL_E_INVALIDPROPERTYVALUE (nothing changes) for a negative size or a value that is no
    // finite number.
    com::HRESULT setLeft(float value);
    com::HRESULT setTop(float value);
    com::HRESULT setWidth(float value);
    com::HRESULT setHeight(float value);
    // All four or none.
    com::HRESULT move(float left, float top, float width, float height);

    // While a GeometryHold on the control lives, its widget keeps its place; the last Left, Top,
    // Width and Height set meanwhile are applied once, when the hold ends. A handler that moves a
    // control several times in one go (a map dragged: once across, once down) then moves its
    // widget once.
    class GeometryHold {
    public:
        explicit GeometryHold(Control& control);
        ~GeometryHold();
        GeometryHold(const GeometryHold&) = delete;
        GeometryHold& operator=(const GeometryHold&) = delete;

    private:
        Control& control_;
    };

    // The control's own setting; a control inside a hidden container keeps its own.
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Null when the control sits directly on its form.
    Control* container() const { return container_; }
    // Moves the control into `target` (null: the form). Left and Top keep their values, now
    // measured in the new container. CTL_E_INVALIDPROPERTYVALUE, with a text in the error
    // info, when `target` cannot hold controls, belongs to another form, or is this control
    // or one inside it; nothing changes then.
    com::HRESULT setContainer(Control* target);
    // Whether other controls can be placed in it, and the widget theirs go into.
    virtual bool isContainer() const { return false; }
    virtual QWidget* clientWidget() const { return nullptr; }
    // The controls whose container this is, in creation order.
    std::vector<Control*> containedControls() const;

    // OLE colours. E_INVALIDARG for a value that stands for no colour; nothing changes then.
    com::OleColor backColor() const { return backColor_; }
    com::HRESULT setBackColor(com::OleColor color);
    com::OleColor foreColor() const { return foreColor_; }
    com::HRESULT setForeColor(com::OleColor color);

    // Null: no picture. Kinds that show no picture keep it without showing it.
    const com::ComPtr<com::IPicture>& picture() const { return picture_; }
    void setPicture(com::ComPtr<com::IPicture> picture);

    FontSpec font() const;
    void setFont(const FontSpec& font);

    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int index) { tabIndex_ = index; }
    void setFocus();

    // Whether the keyboard's Tab stops at it where it is shown (a control of a hidden tab is
    // passed by until its tab is shown again).
    bool isTabStop() const;

    // What assistive technology calls the control (and the part of it that takes the focus,
    // such as a combo box's edit field): the label or title it stands by.
    void setAccessibleName(std::u16string_view name);

    // The late-bound face: the same object for the control's whole life.
    com::ComPtr<com::IDispatch> dispatch() const;

    // Events. A click is a left press and release on the control (buttons and lists raise
    // their own); mouse moves come while hovering and, after a press, wherever the mouse goes
    // until it is released (the control keeps the mouse). A double-click raises Click for its
    // first click and DblClick for its second, not a second Click.
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void(const MouseEvent&)> onMouseDown;
    std::function<void(const MouseEvent&)> onMouseMove;
    std::function<void(const MouseEvent&)> onMouseUp;

protected:
    // Takes `widget` and places it into the container's client widget (the form's client area
    // when `container` is null). Registers Name, Tag, geometry, Visible and Container.
    Control(Form& form, std::u16string name, Control* container, QWidget* widget);

    ControlDispatch& members() { return *dispatch_; }
    // Late-bound members most kinds offer; each kind adds what it has. The standard ones,
    // Enabled, BackColor, ForeColor, Font and TabIndex (with SetFocus), are what every kind the
    // user reads or works with has.
    void addStandardMembers();
    void addEnabledMembers();
    void addBackColorMembers();
    void addForeColorMembers();
    void addPictureMembers();
    void addFontMembers();
    void addTabIndexMembers();

    // A property of this control by name. `get` gives the value; `put` takes it converted to T.
    template <typename T, typename Get, typename Put>
    void addProperty(std::u16string name, com::DispId id, Get get, Put put) {
        members().add(com::DispatchMember::getter(name, id, [get](com::Variant& r) mutable {
            r = get();
            return com::S_OK;
        }));
        members().add(com::DispatchMember::putter<T>(std::move(name), id, std::move(put)));
    }
    template <typename Get>
    void addReadOnlyProperty(std::u16string name, com::DispId id, Get get) {
        members().add(
            com::DispatchMember::getter(std::move(name), id, [get](com::Variant& r) mutable {
                r = get();
                return com::S_OK;
            }));
    }
    // A text property kept by the kind's own getter and setter; setting it never fails.
    template <typename Kind>
    void addTextProperty(std::u16string name, com::DispId id, std::u16string (Kind::*get)() const,
                         void (Kind::*set)(std::u16string_view)) {
        Kind* self = static_cast<Kind*>(this);
        addProperty<std::u16string>(
            std::move(name), id, [self, get] { return com::Variant((self->*get)()); },
            [self, set](std::u16string v) {
                (self->*set)(v);
                return com::S_OK;
            });
    }

    // How the kind shows its colours and picture; the defaults colour the widget's window
    // and text roles.
    virtual void applyBackColor(const QColor& color);
    virtual void applyForeColor(const QColor& color);
    virtual void applyPicture() {}
    // After the widget took a new place or size.
    virtual void geometryApplied() {}
    // Whether a left press and release raise onClick here (kinds with a click of their own
    // say no).
    virtual bool raisesMouseClick() const { return true; }
    // Docked controls (a status bar) span the bottom of the form's client area.
    virtual bool dockedAtBottom() const { return false; }

    // A container's notice that a control came in or went out (the tabbed container files it
    // under its current tab).
    virtual void controlEntered(Control&) {}
    virtual void controlLeft(Control&) {}

    // Sets a value without the checks of the public setters (docking, parking).
    void placeAt(float left, float top, float width, float height);
    // Out of sight in a hidden tab: the keyboard passes it by (the focus it has goes to
    // `successor`) until it is shown again.
    void setParked(bool parked, QWidget* successor = nullptr);

private:
    friend class Form;
    friend class ControlWatcher;
    friend class TabbedContainer;

    void applyGeometry();
    // Moves the widget to `geometry` by scrolling its container, where that shows the same;
    // false when it cannot.
    bool scrollIntoPlace(const QRect& geometry);
    void deliverMouse(int type, const MouseEvent& event);

    Form& form_;
    std::u16string name_;
    QPointer<QWidget> widget_;
    Control* container_ = nullptr;
    com::ComPtr<ControlDispatch> dispatch_;

    std::u16string tag_;
    float left_ = 0;
    float top_ = 0;
    float width_ = 0;
    float height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    com::OleColor backColor_ = 0x8000000Fu;
    com::OleColor foreColor_ = 0x80000012u;
    com::ComPtr<com::IPicture> picture_;
    int tabIndex_ = 0;
    bool leftPressed_ = false;
    bool parked_ = false;
    int geometryHolds_ = 0;
    bool geometryPending_ = false;
};

} // namespace kavento::forms
