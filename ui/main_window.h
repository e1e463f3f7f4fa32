// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "data/network.h"
#include "language/translated_texts.h"
#include "platform/forms/form.h"
#include "platform/forms/list_view.h"
#include "query/form_state.h"
#include "query/query_engine.h"
#include "ui/form1_controls.h"
#include "ui/map_viewer.h"
#include "ui/website_link.h"

namespace kavento::forms {
class ComboBox;
}

namespace kavento::ui {

class FixedFrame;

// Form1, the main window: the design of form1_controls, the route table and the query engine
// with its form-state model. The window pushes the user's edits into the model, runs the
// engine's procedures as its handlers and mirrors the model into its controls through the
// model's observer interface; the queries themselves live in the engine. The map viewer and the
// website link are parts of their own, which the window's handlers of those controls call.
class MainWindow final : private query::FormStateObserver {
public:
    // Makes Form1 and loads it (Form_Load) with `network`, or the built-in network when there is
    // none; `map` (when not null) replaces the built-in city map. The transfer search changes
    // lines on foot within `walkMetres`; without it, within the imported default on a feed's
    // network and nowhere on the built-in one. Null when the tab header cannot be made or given
    // its titles; `error` then tells why.
    static std::unique_ptr<MainWindow> create(std::string& error,
                                              std::shared_ptr<const data::Network> network = {},
                                              const MapPicture& map = {},
                                              std::optional<double> walkMetres = std::nullopt);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    forms::Form& form() { return form_; }
    const Form1Controls& controls() const { return c_; }
    const data::Network& routeTable() const { return *table_; }
    // The map picture the window shows.
    QImage mapPicture() const;
    const query::FormState& formState() const { return state_; }
    // The texts of the queries, in the language the window was made in.
    const query::Texts& texts() const { return texts_; }

    // Shows the window centred on the screen; Form_Resize lays it out.
    void show();
    // The window manager's frame round the window came or changed: the window is centred
    // with it (the first time) and laid out again for its new outer size.
    void frameChanged();

    // What the menu item "关于" opens. The about box is a window of its own (frmabout); until
    // one is set, the item does nothing.
    void setAboutBoxOpener(std::function<void()> open) { openAboutBox_ = std::move(open); }

    // The window's procedures and event handlers.
    void Form_Load();
    void Form_Resize();
    void SSTab1_Click(int previousTab);
    void escapemu_Click();
    void aboutmu_Click();
    void addDate();
    void View1_Click();
    void cmdLine_Click();
    void cmdStation_Click();
    void cmdPass_Click();
    void cmbStart_Change();
    void cmbStop_Change();
    void cmbStation_Change();
    // The map viewer's: the bars move the map; the mouse drags it (X and Y are twips from the
    // map's top-left corner; the button and shift state are not looked at).
    void HScroll1_Change() { mapViewer_->followHorizontalBar(); }
    void VScroll1_Change() { mapViewer_->followVerticalBar(); }
    void Image1_MouseDown(std::int16_t, std::int16_t, float X, float Y) { mapViewer_->grab(X, Y); }
    void Image1_MouseMove(std::int16_t, std::int16_t, float X, float Y) { mapViewer_->drag(X, Y); }
    void Image1_MouseUp(std::int16_t, std::int16_t, float, float) { mapViewer_->letGo(); }
    // The website link's.
    void labfindbus_Click() { websiteLink_->open(); }
    void labfindbus_MouseMove() { websiteLink_->pointerOnLink(); }
    void Picture3_MouseMove() { websiteLink_->pointerOnPanel(); }
    WebsiteLink& websiteLink() { return *websiteLink_; }

private:
    MainWindow();

    void bindEvents();
    void bindStopBox(forms::ComboBox* box, query::StopBox which, void (MainWindow::*change)());
    forms::ComboBox* comboOf(query::StopBox which) const;
    // The boxes' texts as the user left them; picking an entry runs no change handler, so the
    // texts are read again before a query runs.
    void takeUserTexts();

    // query::FormStateObserver
    void view1ColumnsReset() override;
    void view1RowsReset() override;
    void view1RowsKept() override;
    void view1RowsAppended(std::size_t first, std::size_t count) override;
    void view1SelectionRequested(int row) override;
    void view1ScrollToRequested(int row) override;
    void view1FocusRequested() override;
    void view1ToolTipChanged(std::u16string_view text) override;
    void stopBoxTextSet(query::StopBox box, std::u16string_view text) override;
    void stopBoxEntriesReplaced(query::StopBox box,
                                std::span<const std::u16string> entries) override;
    void stopBoxRepaintRequested(query::StopBox box) override;
    void messageShown(std::u16string_view text, std::u16string_view caption) override;

    std::shared_ptr<const data::Network> table_;
    // The queries' texts in the program's language; before the state, which starts with them.
    const language::TranslatedTexts texts_;
    double walkMetres_ = 0;
    query::FormState state_;
    // Made once the route table is loaded, in Form_Load.
    std::unique_ptr<query::QueryEngine> engine_;
    std::function<void()> openAboutBox_;
    std::string loadError_;
    FixedFrame* frame_ = nullptr;
    // The window's parts over its controls, made with the controls.
    std::optional<MapViewer> mapViewer_;
    std::optional<WebsiteLink> websiteLink_;
    // The outer size the last layout was made for.
    float laidOutWidth_ = -1;
    float laidOutHeight_ = -1;
    bool frameSeen_ = false;
    bool indexingScheduled_ = false;
    // View1 shows the model's rows straight from its list.
    class View1Rows;
    std::unique_ptr<View1Rows> view1Rows_;
    std::u16string view1Headers_[2];
    Form1Controls c_;
    // Last member: the form and its controls go first, while the handlers' objects still exist.
    forms::Form form_;
};

} // namespace kavento::ui
