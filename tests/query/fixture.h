// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/network.h"
#include "query/form_state.h"
#include "query/query_engine.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavento::query::testing {

// Records what the window would be told, in order.
class RecordingObserver : public FormStateObserver {
public:
    // One string per notification, in call order, for example "entries 0 3" or "append 5 2". Box
    // numbers are the StopBox values cast to int.
    std::vector<std::string> events;

    void view1ColumnsReset() override { events.push_back("columns"); }
    void view1RowsReset() override { events.push_back("reset"); }
    void view1RowsAppended(std::size_t first, std::size_t count) override {
        events.push_back("append " + std::to_string(first) + " " + std::to_string(count));
    }
    void view1SelectionRequested(int row) override {
        events.push_back("select " + std::to_string(row));
    }
    void view1ScrollToRequested(int row) override {
        events.push_back("scroll " + std::to_string(row));
    }
    void view1FocusRequested() override { events.push_back("focus"); }
    void view1ToolTipChanged(std::u16string_view) override { events.push_back("tooltip"); }
    void stopBoxTextSet(StopBox box, std::u16string_view) override {
        events.push_back("text " + std::to_string(static_cast<int>(box)));
    }
    // Only the number of entries is logged; the texts are read from FormState when a test needs
    // them.
    void stopBoxEntriesReplaced(StopBox box, std::span<const std::u16string> entries) override {
        events.push_back("entries " + std::to_string(static_cast<int>(box)) + " " +
                         std::to_string(entries.size()));
    }
    void stopBoxRepaintRequested(StopBox box) override {
        events.push_back("repaint " + std::to_string(static_cast<int>(box)));
    }
    // The text goes to messages and the order goes to events, so tests can check either.
    void messageShown(std::u16string_view text) override {
        messages.emplace_back(text);
        events.push_back("message");
    }
    std::vector<std::u16string> messages;
};

// A small network loaded through the start-up load, with the window's state and the engine.
struct Fixture {
    // The rows and names are turned into views for loadroutes; the views point into the caller's
    // vectors only for the length of the load. The engine is built on the loaded table. The
    // observer is attached last, so only what happens after construction is logged.
    Fixture(const std::vector<std::u16string>& rows, const std::vector<std::u16string>& names = {})
        : table(std::make_unique<data::Network>()) {
        const std::vector<std::u16string_view> rowViews(rows.begin(), rows.end());
        const std::vector<std::u16string_view> nameViews(names.begin(), names.end());
        data::loadroutes(*table, rowViews, nameViews);
        engine = std::make_unique<QueryEngine>(*table, state);
        state.setObserver(&observer);
    }

    std::vector<std::u16string> rowTexts() const {
        std::vector<std::u16string> out;
        for (const ResultRow& row : state.View1()) {
            out.push_back(row.text);
        }
        return out;
    }
    std::vector<std::u16string> subItems() const {
        std::vector<std::u16string> out;
        for (const ResultRow& row : state.View1()) {
            out.push_back(row.subItem);
        }
        return out;
    }
    // Copies a TextList into a vector so it can be compared with EXPECT_EQ.
    static std::vector<std::u16string> texts(const TextList& list) {
        return {list.begin(), list.end()};
    }
    // Both texts are set from code, so each box's change handler runs before the search click.
    void transfer(std::u16string_view start, std::u16string_view destination) {
        engine->setStopBoxText(StopBox::cmbStart, start);
        engine->setStopBoxText(StopBox::cmbStop, destination);
        engine->cmdPass_Click();
    }

    // Members are destroyed in reverse order, so the engine goes first, before the state and table
    // it was built on. The table sits behind a unique_ptr, so its address stays fixed for the
    // engine.
    std::unique_ptr<data::Network> table;
    FormState state;
    RecordingObserver observer;
    std::unique_ptr<QueryEngine> engine;
};

} // namespace kavento::query::testing
