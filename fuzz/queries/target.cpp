// SPDX-License-Identifier: GPL-3.0-or-later
// The query procedures on the built-in network, driven as the window drives them: each line of
// the input is one step, its first byte choosing what the user does and the rest the text typed.

#include "data/network.h"
#include "fuzz/fuzz_text.h"
#include "query/form_state.h"
#include "query/query_engine.h"

#include <memory>

namespace {

using kavento::query::StopBox;

const kavento::data::Network& builtInNetwork() {
    static const auto network = [] {
        auto loaded = std::make_unique<kavento::data::Network>();
        kavento::data::loadroutes(*loaded);
        return loaded;
    }();
    return *network;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavento::fuzz::fuzzText;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    kavento::query::FormState state;
    kavento::query::QueryEngine engine(builtInNetwork(), state);
    for (const std::string_view line : kavento::fuzz::fuzzLines(input, 12)) {
        if (line.empty()) {
            continue;
        }
        const std::u16string text = fuzzText(line.substr(1));
        switch (static_cast<unsigned char>(line[0]) % 9) {
        case 0:
            state.setTxtLineByUser(text);
            engine.cmdLine_Click();
            break;
        case 1:
            engine.setStopBoxText(StopBox::cmbStation, text);
            engine.cmdStation_Click();
            break;
        case 2:
            engine.setStopBoxText(StopBox::cmbStart, text);
            break;
        case 3:
            engine.setStopBoxText(StopBox::cmbStop, text);
            break;
        case 4:
            engine.cmdPass_Click();
            break;
        case 5:
            engine.findlab(text);
            break;
        case 6: {
            // A click on the row the text's length names, or below the last one.
            const std::size_t rows = state.View1().size();
            state.setView1SelectionByUser(
                rows == 0 ? -1 : static_cast<int>(text.size() % (rows + 1)) - 1);
            engine.View1_Click();
            break;
        }
        case 7:
            engine.addDate();
            break;
        default:
            state.setEditTextByUser(StopBox::cmbStart, text);
            engine.stopBoxChanged(StopBox::cmbStart);
            break;
        }
    }
    return 0;
}
