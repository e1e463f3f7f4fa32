// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "platform/com/error_info.h"
#include "platform/com/picture.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/component_host.h"
#include "platform/forms/image_control.h"
#include "platform/forms/image_list.h"
#include "platform/forms/label.h"
#include "platform/forms/list_view.h"
#include "platform/forms/message_box.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/qt_text.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/status_bar.h"
#include "platform/forms/tabbed_container.h"
#include "platform/forms/text_box.h"
#include "ui/fixed_frame.h"
#include "ui/frame_extents.h"
#include "ui/head_title_binding.h"
#include "ui/initial_text.h"
#include "ui/menu_shortcuts.h"
#include "ui/program_language.h"
#include "ui/translate.h"

namespace kavento::ui {

using query::StopBox;

namespace {

// Runs `then` once, from the event loop, after the window's first paint.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then)
        : QObject(window)
        , then_(std::move(then)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> then = std::move(then_);
                then_ = nullptr;
                then();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// A change the engine makes to a stop box's text. The engine runs the box's change handler
// itself, inside its caller, as for any text set by code; while an EngineChange on the box
// lives, the box's change event leaves the handler to the engine instead of echoing the change
// back. Changes nest (a handler may set another box), so the live ones form a chain.
class EngineChange {
public:
    explicit EngineChange(const forms::ComboBox& box)
        : box_(box)
        , outer_(innermost_) {
        innermost_ = this;
    }
    ~EngineChange() { innermost_ = outer_; }
    EngineChange(const EngineChange&) = delete;
    EngineChange& operator=(const EngineChange&) = delete;

    static bool underway(const forms::ComboBox& box) {
        for (const EngineChange* change = innermost_; change != nullptr; change = change->outer_)
            if (&change->box_ == &box)
                return true;
        return false;
    }

private:
    const forms::ComboBox& box_;
    const EngineChange* const outer_;
    // Controls live on the user-interface thread only.
    static inline const EngineChange* innermost_ = nullptr;
};

} // namespace

// The rows of View1 as the model holds them.
class MainWindow::View1Rows final : public forms::ListRowSource {
public:
    explicit View1Rows(const query::ResultList& rows)
        : rows_(rows) {}

    std::size_t rowCount() const override { return rows_.size(); }
    std::u16string_view text(std::size_t row) const override { return rows_[row].text; }
    int icon(std::size_t row) const override { return rows_[row].icon; }
    int smallIcon(std::size_t row) const override { return rows_[row].smallIcon; }
    std::size_t subItemCount(std::size_t row) const override {
        return rows_[row].hasSubItem ? 1 : 0;
    }
    std::u16string_view subItemText(std::size_t row, std::size_t /*k*/) const override {
        return rows_[row].subItem;
    }
    std::u16string_view subItemToolTip(std::size_t row, std::size_t /*k*/) const override {
        const query::ResultRow& r = rows_[row];
        return r.hasSubItemToolTip ? std::u16string_view(r.subItemToolTip) : std::u16string_view();
    }

private:
    const query::ResultList& rows_;
};

MainWindow::MainWindow()
    : texts_(programLanguage())
    , state_(texts_)
    , view1Rows_(std::make_unique<View1Rows>(state_.View1()))
    , form_(u"Form1") {
    state_.setObserver(this);
}

MainWindow::~MainWindow() {
    state_.setObserver(nullptr);
}

std::unique_ptr<MainWindow> MainWindow::create(std::string& error,
                                               std::shared_ptr<const data::Network> network,
                                               const MapPicture& map,
                                               std::optional<double> walkMetres) {
    std::unique_ptr<MainWindow> window(new MainWindow);
    window->walkMetres_ = walkMetres.value_or(network ? data::kImportedWalkMetres : 0);
    window->table_ = std::move(network);
    if (!buildForm1(window->form_, window->c_, window->texts_, error, map))
        return nullptr;
    const Form1Controls& c = window->c_;
    window->mapViewer_.emplace(*c.PicMap, *c.Image1, *c.HScroll1, *c.VScroll1);
    window->websiteLink_.emplace(*c.labfindbus, *c.DDEText);
    window->frame_ = new FixedFrame(window->form_.window());
    new MenuShortcutsFirst(window->form_.window());
    MainWindow* self = window.get();
    new FrameExtentsWatcher(window->form_, [self] { self->frameChanged(); });
    window->bindEvents();
    window->form_.load();
    if (!window->loadError_.empty()) {
        error = window->loadError_;
        return nullptr;
    }
    return window;
}

QImage MainWindow::mapPicture() const {
    const com::ComPtr<com::IPicture>& picture = c_.Image1->picture();
    return picture ? picture->image() : QImage();
}

void MainWindow::show() {
    // Placed before it is shown, so that it appears where it belongs; a frame the desktop adds
    // only once the window is shown is taken into account when it comes (frameChanged).
    form_.centerOnScreen();
    form_.show();
    // The stop index is for transfer searches, not for the first screen: its thread starts
    // once the window has painted itself, so as not to compete with the start.
    if (engine_ && !indexingScheduled_) {
        indexingScheduled_ = true;
        new AfterFirstPaint(form_.window(), [self = this] {
            if (self->engine_)
                self->engine_->startIndexing();
        });
    }
}

void MainWindow::frameChanged() {
    if (!form_.window()->isVisible())
        return;
    // The first frame comes while the window appears, before the user can have moved it.
    if (!frameSeen_) {
        frameSeen_ = true;
        if (!form_.window()->isMaximized() && !form_.window()->isMinimized())
            form_.centerOnScreen();
    }
    // The frame is part of the outer size the layout reads. A move never changes it and runs
    // nothing.
    if (form_.width() != laidOutWidth_ || form_.height() != laidOutHeight_)
        Form_Resize();
}

void MainWindow::bindEvents() {
    MainWindow* self = this;
    form_.onLoad = [self] { self->Form_Load(); };
    form_.onResize = [self] { self->Form_Resize(); };
    c_.SSTab1->onTabClick = [self](int previous) { self->SSTab1_Click(previous); };
    c_.escapemu->onClick = [self] { self->escapemu_Click(); };
    c_.aboutmu->onClick = [self] { self->aboutmu_Click(); };
    // citychenge, timemu, newdatemu and lhelpmu have no handler.

    c_.cmdLine->onClick = [self] { self->cmdLine_Click(); };
    c_.txtLine->onChange = [self] { self->state_.setTxtLineByUser(self->c_.txtLine->text()); };
    c_.cmdStation->onClick = [self] { self->cmdStation_Click(); };
    c_.cmdPass->onClick = [self] { self->cmdPass_Click(); };
    bindStopBox(c_.cmbStart, StopBox::cmbStart, &MainWindow::cmbStart_Change);
    bindStopBox(c_.cmbStop, StopBox::cmbStop, &MainWindow::cmbStop_Change);
    bindStopBox(c_.cmbStation, StopBox::cmbStation, &MainWindow::cmbStation_Change);
    for (const auto& [box, initial] : {std::pair{c_.cmbStart, texts_.startBoxInitialText()},
                                       std::pair{c_.cmbStop, texts_.stopBoxInitialText()}})
        new InitialTextSelection(box->comboBox(), forms::toQString(initial));
    // Nothing dropped on the stop box reaches it.
    c_.cmbStation->widget()->setAcceptDrops(false);
    if (QWidget* edit = c_.cmbStation->widget()->focusProxy())
        edit->setAcceptDrops(false);
    for (QWidget* child : c_.cmbStation->widget()->findChildren<QWidget*>())
        child->setAcceptDrops(false);

    c_.View1->onClick = [self] {
        self->state_.setView1SelectionByUser(self->c_.View1->selectedRow());
        self->View1_Click();
    };
    c_.HScroll1->onChange = [self] { self->HScroll1_Change(); };
    c_.VScroll1->onChange = [self] { self->VScroll1_Change(); };
    c_.Image1->onMouseDown = [self](const forms::MouseEvent& e) {
        self->Image1_MouseDown(e.button, e.shift, e.x, e.y);
    };
    c_.Image1->onMouseMove = [self](const forms::MouseEvent& e) {
        self->Image1_MouseMove(e.button, e.shift, e.x, e.y);
    };
    c_.Image1->onMouseUp = [self](const forms::MouseEvent& e) {
        self->Image1_MouseUp(e.button, e.shift, e.x, e.y);
    };
    c_.labfindbus->onClick = [self] { self->labfindbus_Click(); };
    c_.labfindbus->onMouseMove = [self](const forms::MouseEvent&) { self->labfindbus_MouseMove(); };
    // Moves over the panel's own controls are theirs, not the panel's.
    c_.Picture3->onMouseMove = [self](const forms::MouseEvent&) { self->Picture3_MouseMove(); };

    // A failure inside the tab header while it takes a new size has no caller to return to.
    c_.HeadTitle1->onResizeError = [self](const forms::ComponentError& error) {
        forms::messageBox(QString::fromStdString(error.text).toStdU16String(),
                          query::kMessageCaption, self->form_.window());
    };
}

void MainWindow::bindStopBox(forms::ComboBox* box, StopBox which, void (MainWindow::*change)()) {
    MainWindow* self = this;
    box->onChange = [self, box, which, change] {
        self->state_.setEditTextByUser(which, box->text());
        if (!EngineChange::underway(*box))
            (self->*change)();
    };
    // Picking an entry changes the text without running the change handler.
    box->onClick = [self, box, which] { self->state_.setEditTextByUser(which, box->text()); };
}

forms::ComboBox* MainWindow::comboOf(StopBox which) const {
    switch (which) {
    case StopBox::cmbStart:
        return c_.cmbStart;
    case StopBox::cmbStop:
        return c_.cmbStop;
    case StopBox::cmbStation:
        break;
    }
    return c_.cmbStation;
}

void MainWindow::takeUserTexts() {
    for (const StopBox box : {StopBox::cmbStart, StopBox::cmbStop, StopBox::cmbStation})
        state_.setEditTextByUser(box, comboOf(box)->text());
    state_.setTxtLineByUser(c_.txtLine->text());
}

// Start-up and the window's own handlers.

void MainWindow::Form_Load() {
    // The control owns title 0; two appends make titles 1 and 2, then title 0 is renamed.
    com::HRESULT hr = AddTitle(*c_.HeadTitle1, translate("Form1", "站点速查"));
    if (com::SUCCEEDED(hr))
        hr = AddTitle(*c_.HeadTitle1, translate("Form1", "智能换乘"));
    if (com::FAILED(hr)) {
        loadError_ = QCoreApplication::translate(
                         "bus", "The tab header HeadTitle1 could not take its titles: %1")
                         .arg(QString::fromStdString(com::takeErrorText(hr)))
                         .toStdString();
        return;
    }
    // SetTitle ignores every error of its own.
    SetTitle(*c_.HeadTitle1, translate("Form1", "快速定位"), 0);

    if (!table_) {
        auto builtin = std::make_shared<data::Network>();
        data::loadroutes(*builtin);
        // Walks on the built-in network go between the places of its map.
        if (walkMetres_ > 0) {
            data::placeBuiltinStops(*builtin);
            data::ensureWalkReach(*builtin, walkMetres_);
        }
        table_ = std::move(builtin);
    }
    engine_ = std::make_unique<query::QueryEngine>(*table_, state_, walkMetres_, texts_);

    addDate();
}

void MainWindow::Form_Resize() {
    // Outer size, with frame, title bar and menu bar. Each step reads what the earlier ones set;
    // a step whose assignment is refused (a negative size) is skipped and the next one runs.
    const float W = form_.width();
    const float H = form_.height();
    laidOutWidth_ = W;
    laidOutHeight_ = H;
    const float S = c_.StatusBar1->height();
    forms::Control& head = *c_.HeadTitle1;
    forms::ListView& view = *c_.View1;
    forms::TabbedContainer& tab = *c_.SSTab1;
    forms::PictureBox& map = *c_.PicMap;
    forms::ScrollBar& hbar = *c_.HScroll1;
    forms::ScrollBar& vbar = *c_.VScroll1;

    (void)head.setHeight(H - head.top() - 3 * S);
    (void)view.setHeight(H - view.top() - 3 * S);
    (void)view.setWidth(W - 2500);
    (void)tab.setWidth(W - 2000);
    (void)tab.setHeight(H - tab.top() - 3 * S);
    (void)map.setWidth(tab.width() - 400);
    (void)map.setHeight(tab.height() - 400);
    (void)hbar.setTop(tab.top() + tab.height() - 250);
    (void)hbar.setWidth(map.width());
    (void)vbar.setTop(tab.top() + 300);
    (void)vbar.setLeft(map.left() + map.width());
    (void)vbar.setHeight(tab.height() - 300);
    // The horizontal bar lies over the bottom edge of the map's frame, and hides that strip of
    // the map; the frame's inside stops above it, so that a drag scrolls the map by copying what
    // stays in sight.
    const bool barOverFrame =
        hbar.left() < map.left() + map.width() && map.left() < hbar.left() + hbar.width();
    map.setCoveredBottom(barOverFrame ? map.top() + map.height() - hbar.top() : 0);
    VScroll1_Change();
    HScroll1_Change();
}

void MainWindow::SSTab1_Click(int /*previousTab*/) {
    // The tab moved the map's frame in or out of sight; the map follows it.
    HScroll1_Change();
}

void MainWindow::escapemu_Click() {
    form_.unload();
}

void MainWindow::aboutmu_Click() {
    if (openAboutBox_)
        openAboutBox_();
}

// The line list and the queries: the engine's procedures.

void MainWindow::addDate() {
    if (engine_)
        engine_->addDate();
    else
        view1ColumnsReset();
}

void MainWindow::View1_Click() {
    if (engine_)
        engine_->View1_Click();
}

void MainWindow::cmdLine_Click() {
    if (!engine_)
        return;
    takeUserTexts();
    engine_->cmdLine_Click();
}

void MainWindow::cmdStation_Click() {
    if (!engine_)
        return;
    takeUserTexts();
    engine_->cmdStation_Click();
}

void MainWindow::cmdPass_Click() {
    if (!engine_)
        return;
    takeUserTexts();
    engine_->cmdPass_Click();
}

void MainWindow::cmbStart_Change() {
    if (engine_)
        engine_->cmbStart_Change();
}

void MainWindow::cmbStop_Change() {
    if (engine_)
        engine_->cmbStop_Change();
}

void MainWindow::cmbStation_Change() {
    if (engine_)
        engine_->cmbStation_Change();
}

// The model into the controls.

void MainWindow::view1ColumnsReset() {
    forms::ListView& view = *c_.View1;
    view.setIcons(c_.ImageList1);
    view.setSmallIcons(c_.ImageList1);
    // The headers' texts are looked up once: a line lookup resets the columns every time.
    if (view1Headers_[0].empty()) {
        view1Headers_[0] = translate("Form1", "线路");
        view1Headers_[1] = translate("Form1", "途经站点");
    }
    const forms::ColumnHeader columns[] = {{view1Headers_[0], query::kView1LineColumnWidth},
                                           {view1Headers_[1], query::kView1StopsColumnWidth}};
    view.resetColumns(columns);
}

void MainWindow::view1RowsReset() {
    forms::ListView& view = *c_.View1;
    if (view.rowSource() == view1Rows_.get())
        view.sourceRowsReset();
    else
        view.setRowSource(view1Rows_.get());
}

void MainWindow::view1RowsKept() {
    forms::ListView& view = *c_.View1;
    // Rows changed on the list itself (not by the model) are not the model's any more.
    if (view.rowSource() == view1Rows_.get())
        view.keepRows();
    else
        view.setRowSource(view1Rows_.get());
}

void MainWindow::view1RowsAppended(std::size_t /*first*/, std::size_t /*count*/) {
    forms::ListView& view = *c_.View1;
    if (view.rowSource() == view1Rows_.get())
        view.sourceRowsAppended();
    else
        view.setRowSource(view1Rows_.get());
}

void MainWindow::view1SelectionRequested(int row) {
    (void)c_.View1->selectRow(row);
}

void MainWindow::view1ScrollToRequested(int row) {
    (void)c_.View1->ensureVisible(row);
}

void MainWindow::view1FocusRequested() {
    c_.View1->setFocus();
}

void MainWindow::view1ToolTipChanged(std::u16string_view text) {
    c_.View1->setToolTipText(text);
}

void MainWindow::stopBoxTextSet(StopBox box, std::u16string_view text) {
    forms::ComboBox& combo = *comboOf(box);
    const EngineChange fromEngine(combo);
    combo.setText(text);
}

void MainWindow::stopBoxEntriesReplaced(StopBox box, std::span<const std::u16string> entries) {
    comboOf(box)->setItems(entries);
}

void MainWindow::stopBoxRepaintRequested(StopBox box) {
    comboOf(box)->widget()->repaint();
}

void MainWindow::messageShown(std::u16string_view text, std::u16string_view caption) {
    forms::messageBox(text, caption, form_.window());
}

} // namespace kavento::ui
