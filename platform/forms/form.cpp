// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/form.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "platform/forms/qt_text.h"
#include "platform/forms/twips.h"

namespace kavento::forms {

using namespace com;

namespace {

// True on Qt's offscreen platform, where a window has no frame; outerGeometry then uses the plain
// window geometry.
bool offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// The keys of a form with a menu bar, as on the platform the forms come from. No caption marks
// an access key, so Alt with a letter does nothing (it must not type the letter into a box);
// F10, like a lone Alt, puts the focus on the menu bar.
class MenuBarKeys final : public QObject {
public:
    // Parented to the bar, so it is deleted with it. The filter is installed on the whole
    // application because key presses go to whichever child widget has the focus, not to the
    // window.
    MenuBarKeys(QWidget* window, QMenuBar* bar)
        : QObject(bar)
        , window_(window)
        , bar_(bar) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The QPointer members turn null once the window or the bar is destroyed; from then on
        // every event passes through.
        if (event->type() != QEvent::KeyPress || !window_ || !bar_)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees every widget of the application, so events for widgets in other
        // top-level windows are let through untouched.
        if (!widget || widget->window() != window_)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is dropped so that it neither breaks the exact NoModifier test for F10
        // below nor changes the Alt test.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Alt with a printable character is swallowed; Alt together with Ctrl is let through so
        // that such combinations still reach the widget.
        if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) &&
            !key->text().isEmpty() && key->text().front().isPrint())
            return true;
        // Only a plain F10 while the bar is shown counts; auto-repeat is skipped so that holding
        // F10 does not send the Alt sequence again and again.
        if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier && bar_->isVisible() &&
            !key->isAutoRepeat()) {
            pressLoneAlt(widget);
            return true;
        }
        return false;
    }

private:
    // The menu bar enters its keyboard mode the way a lone Alt takes it there.
    static void pressLoneAlt(QWidget* focus) {
        // Sent straight to the focused widget in the order a real tap of Alt produces, so that
        // whatever watches that widget for a lone Alt sees one.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(focus, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &release);
    }

    QPointer<QWidget> window_;
    QPointer<QMenuBar> bar_;
};

} // namespace

// The form's top-level widget: lays out its menu bar and client area itself, so that sizes
// are known before the window is first shown, and reports resizes and closing.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(Form& form)
        : form_(form) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Sizes while minimised are skipped; changeEvent reports entering and leaving that state
        // instead.
        if (!isMinimized())
            form_.windowResized();
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange)
            return;
        // Going into or out of the minimised state brings no resize event of its own.
        const auto* e = static_cast<QWindowStateChangeEvent*>(event);
        // Either direction counts: into minimised (the new state has the flag) or out of it (the
        // old state had it).
        if ((windowState() & Qt::WindowMinimized) || (e->oldState() & Qt::WindowMinimized))
            form_.windowResized();
    }
    void closeEvent(QCloseEvent* event) override {
        // The close always goes ahead; windowClosed itself makes sure the unload event runs only
        // once.
        event->accept();
        form_.windowClosed();
    }

private:
    Form& form_;
};

// MenuItem and Menu.

MenuItem::MenuItem(std::u16string name, QAction* action)
    : name_(std::move(name))
    , action_(action) {}

std::u16string MenuItem::caption() const {
    // The QPointer turns null once Qt deletes the action; an empty caption is returned then.
    return action_ ? action_->text().toStdU16String() : std::u16string();
}

QKeySequence MenuItem::shortcut() const {
    return action_ ? action_->shortcut() : QKeySequence();
}

void MenuItem::trigger() {
    // Emits triggered, which reaches onClick through the connection made in addItem; does nothing
    // once the action is gone.
    if (action_)
        action_->trigger();
}

Menu::Menu(std::u16string name, QMenu* menu)
    : name_(std::move(name))
    , menu_(menu) {}

std::u16string Menu::caption() const {
    return menu_ ? menu_->title().toStdU16String() : std::u16string();
}

MenuItem& Menu::addItem(std::u16string name, std::u16string_view caption,
                        const QKeySequence& shortcut) {
    QAction* action = menu_->addAction(toQString(caption));
    action->setObjectName(toQString(name));
    action->setShortcut(shortcut);
    // Captions carry no access-key markers; an "&" is shown as it is.
    action->setText(toQString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    // Each item lives behind a unique_ptr, so the raw pointer captured by the lambda below stays
    // valid when items_ grows.
    items_.push_back(std::unique_ptr<MenuItem>(new MenuItem(std::move(name), action)));
    MenuItem* item = items_.back().get();
    // The action is the connection's context, so the connection ends when the action is deleted.
    // onClick is read at each trigger, so it may be set after the item is made.
    QObject::connect(action, &QAction::triggered, action, [item] {
        if (item->onClick)
            item->onClick();
    });
    return *item;
}

MenuItem* Menu::item(std::u16string_view name) const {
    for (const auto& it : items_) {
        if (namesEqual(it->name(), name))
            return it.get();
    }
    return nullptr;
}

// Form.

Form::Form(std::u16string name)
    : name_(std::move(name))
    , window_(std::make_unique<FormWindow>(*this)) {
    window_->setObjectName(toQString(name_));
    // A child of the window with no layout of its own; layoutWindow places it below the menu bar.
    client_ = new QWidget(window_.get());
    client_->setObjectName(QStringLiteral("client"));
    client_->setAutoFillBackground(true);

    // The members below capture this, which is why the destructor detaches the dispatch object
    // before anything else goes.
    dispatch_ = makeObject<ControlDispatch>(this);
    dispatch_->add(DispatchMember::getter(u"Name", member::Name, [this](Variant& r) {
        r = name_;
        return S_OK;
    }));
    dispatch_->add(DispatchMember::getter(u"Caption", member::Caption, [this](Variant& r) {
        r = caption();
        return S_OK;
    }));
    // Caption is registered a second time under the same identifier, this time for writing.
    dispatch_->add(DispatchMember::putter<std::u16string>(u"Caption", member::Caption,
                                                          [this](std::u16string v) {
                                                              setCaption(v);
                                                              return S_OK;
                                                          }));
    dispatch_->add(DispatchMember::getter(u"Controls", member::Controls, [this](Variant& r) {
        // Built anew on each read from the controls' dispatch objects, in the order the controls
        // were made.
        std::vector<ComPtr<IDispatch>> items;
        for (const auto& c : controls_)
            items.push_back(c->dispatch());
        r = makeObject<DispatchCollection>(std::move(items));
        return S_OK;
    }));
    // Registers only a getter that calls a const Form member through a pointer-to-member; no
    // putter is added for these four sizes.
    const auto size = [this](std::u16string name, DispId id, float (Form::*get)() const) {
        dispatch_->add(DispatchMember::getter(std::move(name), id, [this, get](Variant& r) {
            r = (this->*get)();
            return S_OK;
        }));
    };
    size(u"Width", member::Width, &Form::width);
    size(u"Height", member::Height, &Form::height);
    size(u"ScaleWidth", member::ScaleWidth, &Form::scaleWidth);
    size(u"ScaleHeight", member::ScaleHeight, &Form::scaleHeight);
}

Form::~Form() {
    // destroying_ silences onResize and onUnload while the window and controls are torn down.
    // Detaching first makes a component that still holds the dispatch object get E_UNEXPECTED
    // instead of reaching a dying form.
    destroying_ = true;
    dispatch_->detach();
    // Last made, first gone: a control made later may stand on one made earlier.
    while (!controls_.empty()) {
        // Moved out and popped before it is destroyed, so code run by its destructor sees
        // controls_ without it.
        std::unique_ptr<Control> last = std::move(controls_.back());
        controls_.pop_back();
        last.reset();
    }
    // Menu objects go while their Qt menus still exist; deleting the window then takes the menu
    // bar, menus and actions with it as Qt children.
    menus_.clear();
    window_.reset();
}

QWidget* Form::window() const {
    return window_.get();
}

QWidget* Form::clientWidget() const {
    return client_;
}

std::u16string Form::caption() const {
    return window_->windowTitle().toStdU16String();
}

void Form::setCaption(std::u16string_view caption) {
    window_->setWindowTitle(toQString(caption));
}

void Form::checkNewControl(std::u16string_view name, Control* container) const {
    // Runs before the control is built, so a bad name or container throws without leaving a
    // half-added control.
    if (name.empty())
        throw std::invalid_argument("a control needs a name");
    if (control(name))
        throw std::invalid_argument("the form already has a control named " +
                                    toQString(name).toStdString());
    // A container of another form, one that is not a container, or one without a client widget all
    // throw.
    if (container &&
        (&container->form() != this || !container->isContainer() || !container->clientWidget()))
        throw std::invalid_argument(toQString(container->name()).toStdString() +
                                    " cannot hold the control " + toQString(name).toStdString());
}

void Form::adopt(std::unique_ptr<Control> control) {
    Control* c = control.get();
    // Pushed first, so the control is already in controls_ when its container hears of it; a
    // control docked at the bottom is placed at once.
    controls_.push_back(std::move(control));
    if (c->container())
        c->container()->controlEntered(*c);
    if (c->dockedAtBottom())
        dockControls();
}

void Form::discard(Control* control) {
    for (auto it = controls_.begin(); it != controls_.end(); ++it) {
        if (it->get() == control) {
            // Same move-then-erase order as in the destructor; a pointer that is not in the list
            // is ignored.
            std::unique_ptr<Control> gone = std::move(*it);
            controls_.erase(it);
            gone.reset();
            return;
        }
    }
}

Control* Form::control(std::u16string_view name) const {
    for (const auto& c : controls_) {
        if (namesEqual(c->name(), name))
            return c.get();
    }
    return nullptr;
}

std::vector<Control*> Form::controls() const {
    std::vector<Control*> result;
    result.reserve(controls_.size());
    for (const auto& c : controls_)
        result.push_back(c.get());
    return result;
}

int Form::menuBarHeight(int windowWidth) const {
    // Zero with no menu bar or a hidden one. heightForWidth lets a bar that wraps its menus onto
    // more rows in a narrow window report the taller height.
    if (!menuBar_ || menuBar_->isHidden())
        return 0;
    return menuBar_->hasHeightForWidth() ? menuBar_->heightForWidth(windowWidth)
                                         : menuBar_->sizeHint().height();
}

void Form::layoutWindow() {
    const int w = window_->width();
    const int mb = menuBarHeight(w);
    if (menuBar_)
        menuBar_->setGeometry(0, 0, w, mb);
    // Clamped at zero: a 10-pixel window under a 20-pixel bar gets a client height of 0, not -10.
    client_->setGeometry(0, mb, w, std::max(0, window_->height() - mb));
}

float Form::scaleWidth() const {
    return static_cast<float>(pixelsToTwipsX(client_->width()));
}

float Form::scaleHeight() const {
    return static_cast<float>(pixelsToTwipsY(client_->height()));
}

void Form::setClientSize(float width, float height) {
    const int w = std::max(0, twipsToPixelsX(width));
    const int h = std::max(0, twipsToPixelsY(height));
    // The window is the client height plus the bar's height at that width: a 300-pixel client
    // under a 22-pixel bar makes a 322-pixel window. Negative sizes clamp to zero.
    window_->resize(w, h + menuBarHeight(w));
    // A hidden window gets no resize event; its client area is placed now all the same.
    layoutWindow();
    dockControls();
}

QRect Form::outerGeometry() const {
    // Three sources in turn: the plain geometry offscreen, the margins the desktop reported when
    // set, otherwise Qt's frame geometry.
    if (offscreen())
        return window_->geometry();
    if (frameMargins_)
        return window_->geometry().marginsAdded(*frameMargins_);
    return window_->frameGeometry();
}

float Form::width() const {
    return static_cast<float>(pixelsToTwipsX(outerGeometry().width()));
}

float Form::height() const {
    return static_cast<float>(pixelsToTwipsY(outerGeometry().height()));
}

void Form::setFrameMargins(const QMargins& margins) {
    frameMargins_ = margins;
}

void Form::centerOnScreen() {
    // A native window, so that the toolkit places it by what it knows of the frame now.
    window_->winId();
    const QScreen* screen =
        window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = outerGeometry();
    // The frame is centred in the available area: with an area 1920 wide starting at 0 and a frame
    // 800 wide, its left edge is (1920 - 800) / 2 = 560.
    const QPoint frameTopLeft(area.left() + (area.width() - outer.width()) / 2,
                              area.top() + (area.height() - outer.height()) / 2);
    // The client keeps the offset from the frame that outerGeometry gives.
    const QPoint client = frameTopLeft + (window_->geometry().topLeft() - outer.topLeft());
    // QWidget::move places the frame as the toolkit knows it, which may be behind the frame
    // the desktop reported.
    const QPoint toolkitFrame = window_->geometry().topLeft() - window_->frameGeometry().topLeft();
    // The toolkit's own frame offset is taken off: a client wanted at 568,60 with a toolkit offset
    // of 8,30 is moved to 560,30.
    window_->move(client - toolkitFrame);
}

Menu& Form::addMenu(std::u16string name, std::u16string_view caption) {
    // The menu bar is made with the first menu and never removed.
    if (!menuBar_) {
        menuBar_ = new QMenuBar(window_.get());
        // Kept inside the window, so that the client area is the same on every desktop.
        menuBar_->setNativeMenuBar(false);
        menuBar_->show();
        new MenuBarKeys(window_.get(), menuBar_);
        // The menu bar takes its room from the client area, as the original platform does
        // when a menu is added: the window grows to keep the client area.
        const int w = window_->width();
        window_->resize(w, window_->height() + menuBarHeight(w));
    }
    QMenu* qmenu =
        menuBar_->addMenu(toQString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    qmenu->setObjectName(toQString(name));
    menus_.push_back(std::unique_ptr<Menu>(new Menu(std::move(name), qmenu)));
    // Places the bar and the client area again, since the bar can grow taller as menus are added.
    layoutWindow();
    return *menus_.back();
}

Menu* Form::menu(std::u16string_view name) const {
    for (const auto& m : menus_) {
        if (namesEqual(m->name(), name))
            return m.get();
    }
    return nullptr;
}

MenuItem* Form::menuItem(std::u16string_view name) const {
    // The first match across the menus, in the order made, wins; an item with the same name in a
    // later menu is never found.
    for (const auto& m : menus_) {
        if (MenuItem* it = m->item(name))
            return it;
    }
    return nullptr;
}

void Form::load() {
    if (loaded_)
        return;
    // Set before onLoad runs, so a call to load or show from within the handler does not run it
    // again.
    loaded_ = true;
    if (onLoad)
        onLoad();
}

void Form::show() {
    load();
    // The load handler may have unloaded the form; it is not shown then.
    if (unloaded_)
        return;
    // Recomputed on each show, so controls added since the last show take part.
    applyTabOrder();
    window_->show();
}

void Form::unload() {
    if (unloaded_)
        return;
    window_->close();
    // A window that was never shown may not hear of its closing.
    if (!unloaded_)
        windowClosed();
}

void Form::windowResized() {
    // Layout, then docking, then the event, so that the handler sees the final sizes.
    layoutWindow();
    dockControls();
    if (onResize && !destroying_)
        onResize();
}

void Form::windowClosed() {
    if (unloaded_)
        return;
    // Set before onUnload, so an unload called from within the handler returns at once.
    unloaded_ = true;
    if (onUnload && !destroying_)
        onUnload();
}

void Form::dockControls() {
    const float w = scaleWidth();
    const float h = scaleHeight();
    for (const auto& c : controls_) {
        // Only controls placed on the form itself dock. With a 4000-twip client, a 300-twip bar
        // goes to top 3700; a bar taller than the client gets top 0.
        if (!c->container() && c->dockedAtBottom())
            c->placeAt(0, std::max(0.0f, h - c->height()), w, c->height());
    }
}

ComPtr<IDispatch> Form::dispatch() const {
    // The form's own dispatch object; a component may keep it after the form is gone, when it is
    // detached.
    return ComPtr<IDispatch>(dispatch_);
}

void Form::applyTabOrder() {
    std::vector<Control*> order;
    for (const auto& c : controls_) {
        // Only tab stops take part.
        if (c->isTabStop())
            order.push_back(c.get());
    }
    // A stable sort keeps the order of making among equal TabIndex values.
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->tabIndex() < b->tabIndex(); });
    // Each pair is chained: controls with TabIndex 2, 0, 1 end up in the keyboard order 0, 1, 2.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
}

} // namespace kavento::forms
