// SPDX-License-Identifier: GPL-3.0-or-later
// The registry file: reading and writing it whole, as every change does, for a registry of the
// usual kind, for one deep key, and for a file near the size limit; and one change through the
// API on a registry of the usual kind.
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace kavento::registry;

// 500 classes registered as a control library registers its class, and some user settings.
std::string usualRegistry() {
    // Builds the tree in memory and formats it, so the benchmark reads text written by the same
    // formatter it measures. Each of the 500 rounds adds a class key with its server subkey under
    // roots[0], and a second key named after the class whose CLSID subkey points back to it.
    RegistryTree tree;
    for (int i = 0; i < 500; ++i) {
        char clsid[48];
        // %08X writes the counter as eight upper-case hex digits, so i = 26 gives
        // {0000001A-6E2C-4E0A-9A43-2F1C9D6A7B10}. The buffer of 48 holds those 38 characters and
        // the terminator.
        std::snprintf(clsid, sizeof clsid, "{%08X-6E2C-4E0A-9A43-2F1C9D6A7B10}", i);
        StoredKey& cls = tree.roots[0].subkey("CLSID").subkey(clsid);
        cls.system = true;
        cls.values[""] = StoredValue{"", REG_SZ, "Example.Class" + std::to_string(i)};
        StoredKey& server = cls.subkey("InprocServer32");
        server.system = true;
        server.values[""] =
            StoredValue{"", REG_SZ, "/usr/lib/x86_64-linux-gnu/kavento/Wimbrel.ocx"};
        // The map is keyed by the lower-case name, while the StoredValue keeps the name as
        // written.
        server.values["threadingmodel"] = StoredValue{"ThreadingModel", REG_SZ, "Apartment"};
        StoredKey& progId = tree.roots[0].subkey("Example.Class" + std::to_string(i));
        progId.system = true;
        progId.subkey("CLSID").values[""] = StoredValue{"", REG_SZ, clsid};
    }
    // 200 settings under one key of roots[1], each of type REG_DWORD with four bytes of data.
    for (int i = 0; i < 200; ++i) {
        tree.roots[1].subkey("Software").subkey("Example").values[std::to_string(i)] =
            StoredValue{"Setting" + std::to_string(i), REG_DWORD, std::string(4, '\x2a')};
    }
    return formatRegistryText(tree);
}

// Each level appends a backslash and the letter k, so 8500 levels make a key path of 17,000
// characters after the root name, holding one string value.
std::string deepKey(int levels) {
    std::string text = "[HKEY_CURRENT_USER";
    for (int i = 0; i < levels; ++i) {
        text += "\\k";
    }
    return text + "]\n\"v\"=sz:\"deep\"\n";
}

// 62 binary values of 1,048,576 characters each, so the text comes to a little over 62 MiB.
std::string nearTheLimit() {
    std::string text = "[HKEY_CURRENT_USER\\Fill]\n";
    const std::string digits(1024 * 1024, 'a');
    for (int i = 0; i < 62; ++i) {
        text += "\"v" + std::to_string(i) + "\"=binary:" + digits + "\n";
    }
    return text;
}

// A fresh tree each iteration, so each round times one whole parse and one whole format of the
// same text. The formatted size goes through DoNotOptimize so the formatting is not dropped.
void BM_ReadAndWrite(benchmark::State& state, std::string (*make)()) {
    const std::string text = make();
    for (auto _ : state) {
        RegistryTree tree;
        if (parseRegistryText(text, tree)) {
            state.SkipWithError("the file does not parse");
            return;
        }
        benchmark::DoNotOptimize(formatRegistryText(tree).size());
    }
    // The input text is counted once per iteration, so the reported rate is file bytes read and
    // written back per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}

void BM_ChangeOneValue(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "kavento-registry-bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "registry").string();
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the first change is made.
    std::ofstream(path) << usualRegistry();
    ::setenv("KAVENTO_REGISTRY", path.c_str(), 1);
    // The counter gives each call a new value ("1", "2" and so on), so every iteration really
    // changes the stored value.
    int i = 0;
    for (auto _ : state) {
        if (regSetString(HKEY_CURRENT_USER, "Software\\Example", "Counter", std::to_string(++i)) !=
            ERROR_SUCCESS) {
            state.SkipWithError("the change failed");
            break;
        }
    }
    // Runs after the loop also when it stops early on a failed change, so no file is left behind.
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK_CAPTURE(BM_ReadAndWrite, usual_registry, usualRegistry)->Unit(benchmark::kMillisecond);
// The lambda captures nothing, so it converts to the std::string (*)() that BM_ReadAndWrite takes.
BENCHMARK_CAPTURE(BM_ReadAndWrite, key_8500_levels_deep, [] {
    return deepKey(8500);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadAndWrite, file_of_63_MiB, nearTheLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeOneValue)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
