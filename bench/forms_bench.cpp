// SPDX-License-Identifier: GPL-3.0-or-later
// The forms layer under the main window's heaviest updates: a stop box's drop-down list
// replaced on every keystroke (1514 stop names and three empty entries) and the line list
// View1 refilled with its 321 rows. The form is shown on the offscreen platform, so that the
// views take part as they would on screen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/combo_box.h"
#include "platform/forms/form.h"
#include "platform/forms/list_view.h"

namespace {

using namespace kavento::forms;

std::u16string u16(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}

// Stop names of the length the network has.
std::vector<std::u16string> stopNames(int count) {
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(u"天河北路" + u16(std::to_string(i)) + u"站");
    names.resize(names.size() + 3); // the three empty positions the completion scans
    return names;
}

std::vector<ListRow> lineRows() {
    std::vector<ListRow> rows;
    for (int i = 1; i <= 321; ++i) {
        std::u16string stops;
        for (int s = 0; s < 30; ++s)
            stops += u"岑村教练场" + u16(std::to_string(s)) + u">";
        rows.push_back({u16(std::to_string(i)) + u"路", 1, 1, {{stops, stops}}});
    }
    return rows;
}

struct Window {
    Window()
        : form(u"Form1")
        , box(form.add<ComboBox>(u"cmbStart"))
        , view(form.add<ListView>(u"View1")) {
        box.move(120, 480, 1575, 300);
        view.move(1920, 480, 6855, 4575);
        view.addColumn(u"线路", 1000);
        view.addColumn(u"途经站点", 25000);
        form.setClientSize(9585, 5925);
        form.show();
        box.setText(u"天河");
    }
    Form form;
    ComboBox& box;
    ListView& view;
};

// Made after the application object and gone before it.
std::unique_ptr<Window> theWindow;

Window& window() {
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

void BM_ComboReplaceEntries(benchmark::State& state) {
    Window& w = window();
    const std::vector<std::u16string> names = stopNames(static_cast<int>(state.range(0)) - 3);
    for (auto _ : state) {
        w.box.setItems(names);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.box.itemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComboReplaceEntries)->Arg(1517)->Unit(benchmark::kMicrosecond);

// The same change made the way the original procedure words it: entries removed one by one
// from the end, then appended one by one. Shown for comparison with the single replacement.
void BM_ComboRemoveAndAddOneByOne(benchmark::State& state) {
    Window& w = window();
    const std::vector<std::u16string> names = stopNames(static_cast<int>(state.range(0)) - 3);
    w.box.setItems(names);
    for (auto _ : state) {
        for (int c = w.box.itemCount(); c > 0; --c)
            w.box.removeItem(w.box.itemCount() - 1);
        for (const std::u16string& name : names)
            w.box.addItem(name);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.box.itemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComboRemoveAndAddOneByOne)->Arg(1517)->Unit(benchmark::kMillisecond);

// The rows replaced in one model reset, without drawing.
void BM_ListViewResetRows(benchmark::State& state) {
    Window& w = window();
    const std::vector<ListRow> rows = lineRows();
    for (auto _ : state) {
        w.view.setRows(rows);
        benchmark::DoNotOptimize(w.view.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_ListViewResetRows)->Unit(benchmark::kMicrosecond);

// The same with the list drawn again afterwards, as the user sees it.
void BM_ListViewResetRowsAndRepaint(benchmark::State& state) {
    Window& w = window();
    const std::vector<ListRow> rows = lineRows();
    for (auto _ : state) {
        w.view.setRows(rows);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.view.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_ListViewResetRowsAndRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
