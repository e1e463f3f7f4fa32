// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <QAction>
#include <QKeySequence>
#include <QMargins>
#include <QMenu>
#include <QPointer>

#include "platform/com/variant.h"
#include "platform/forms/control.h"
#include "platform/forms/control_dispatch.h"

class QMenuBar;
class QWidget;

namespace kavento::forms {

class Form;
class FormWindow;

// An item of a form's menu: a caption, a Ctrl shortcut (active while the form's window is)
// and its click event.
class MenuItem {
public:
    const std::u16string& name() const { return name_; }
    std::u16string caption() const;
    QKeySequence shortcut() const;
    QAction* action() const { return action_; }
    // Runs the click event as a choice of the item would.
    void trigger();

    std::function<void()> onClick;

private:
    friend class Menu;
    MenuItem(std::u16string name, QAction* action);

    std::u16string name_;
    QPointer<QAction> action_;
};

// A menu of the form's menu bar.
class Menu {
public:
    const std::u16string& name() const { return name_; }
    std::u16string caption() const;
    QMenu* menu() const { return menu_; }

    MenuItem& addItem(std::u16string name, std::u16string_view caption,
                      const QKeySequence& shortcut = {});
    MenuItem* item(std::u16string_view name) const;
    const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }

private:
    friend class Form;
    Menu(std::u16string name, QMenu* menu);

    std::u16string name_;
    QPointer<QMenu> menu_;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

// A top-level window with VB-style controls. Sizes are in twips: the client area (ScaleWidth,
// ScaleHeight) is the space below the menu bar that the controls share; the outer size (Width,
// Height) includes the frame, the title bar and the menu bar. On the offscreen platform there
// is no frame, and the outer size is the client area plus the menu bar.
class Form {
public:
    explicit Form(std::u16string name);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    const std::u16string& name() const { return name_; }
    // The top-level window: a menu bar (once a menu is made) above the client area.
    QWidget* window() const;
    // The widget the controls placed directly on the form live in.
    QWidget* clientWidget() const;

    std::u16string caption() const;
    void setCaption(std::u16string_view caption);

    // Makes a control of kind T on this form, inside `container` (null: the form itself),
    // with T's further constructor arguments. Throws std::invalid_argument for a name already
    // taken (compared without regard to ASCII case), an empty name, or a container that is
    // not of this form or holds no controls: these are faults of the program's design.
    template <typename T, typename... Args>
    T& add(std::u16string name, Control* container = nullptr, Args&&... args) {
        static_assert(std::is_base_of_v<Control, T>);
        checkNewControl(name, container);
        auto control = std::unique_ptr<T>(
            new T(*this, std::move(name), container, std::forward<Args>(args)...));
        T& ref = *control;
        adopt(std::move(control));
        return ref;
    }

    // By name, without regard to ASCII case; null when there is none.
    Control* control(std::u16string_view name) const;
    template <typename T>
    T* control(std::u16string_view name) const {
        return dynamic_cast<T*>(control(name));
    }
    // Every control in the order they were made.
    std::vector<Control*> controls() const;

    // Client area in twips.
    float scaleWidth() const;
    float scaleHeight() const;
    // Sizes the window so that the client area is this large.
    void setClientSize(float width, float height);
    // Outer size in twips.
    float width() const;
    float height() const;
    // The window with its frame, in pixels on the screen.
    QRect outerGeometry() const;
    // Places the window so that its frame (as far as it is known) is centred on the screen.
    void centerOnScreen();
    // The frame round the window, as the desktop reports it; until it is set the toolkit's own
    // idea of the frame counts, which may lag behind a frame the window manager adds late.
    void setFrameMargins(const QMargins& margins);
    std::optional<QMargins> frameMargins() const { return frameMargins_; }

    // Menus, in the menu bar in the order made.
    Menu& addMenu(std::u16string name, std::u16string_view caption);
    Menu* menu(std::u16string_view name) const;
    MenuItem* menuItem(std::u16string_view name) const;

    // Runs the load event once (show does it first when it has not run).
    void load();
    bool isLoaded() const { return loaded_; }
    void show();
    // Closes the window; the unload event runs once, whether the program or the user closes.
    void unload();
    bool isUnloaded() const { return unloaded_; }

    // Events. Resize comes when the window is first shown and whenever its size or state
    // (minimised, maximised, restored) changes.
    std::function<void()> onLoad;
    std::function<void()> onResize;
    std::function<void()> onUnload;

    // Late-bound face: Name, Caption, Controls (Count, Item), Width, Height, ScaleWidth,
    // ScaleHeight.
    com::ComPtr<com::IDispatch> dispatch() const;

    // Puts the controls' widgets in the order of their TabIndex for the keyboard.
    void applyTabOrder();
    // Places the docked controls (a status bar) on the bottom edge of the client area, full
    // width; done on every resize and whenever a docked control changes its size.
    void dockControls();

private:
    friend class Control;
    friend class FormWindow;
    friend class ComponentHost;

    void checkNewControl(std::u16string_view name, Control* container) const;
    void adopt(std::unique_ptr<Control> control);
    // Removes a control that could not be completed.
    void discard(Control* control);
    void windowResized();
    void windowClosed();
    void layoutWindow();
    int menuBarHeight(int windowWidth) const;

    std::u16string name_;
    std::unique_ptr<FormWindow> window_;
    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    com::ComPtr<ControlDispatch> dispatch_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<std::unique_ptr<Menu>> menus_;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool destroying_ = false;
    std::optional<QMargins> frameMargins_;
};

} // namespace kavento::forms
