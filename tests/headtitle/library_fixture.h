// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace kavento::headtitle::test {

// The built control library, by its absolute path (as it registers itself).
std::string libraryPath();

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output and error together
};
// Runs a program of the build and waits for it.
ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments);
// regsvr [-u] Wimbrel.ocx, as an installer runs it.
ToolRun regsvr(bool unregister = false);

// Each test gets an empty registry file of its own (KAVENTO_REGISTRY) in a fresh folder, and
// unloads whatever servers it loaded at its end.
class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path registryFile() const { return dir_ / "registry"; }

private:
    kavento::test::ScratchFolder scratch_{"kavento-headtitle"};
    const std::filesystem::path dir_ = scratch_.path();
};

} // namespace kavento::headtitle::test
