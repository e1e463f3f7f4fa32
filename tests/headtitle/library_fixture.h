// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/control_registry.h"
#include "tests/support/run_program.h"

namespace kavento::headtitle::test {

using kavento::test::ControlRegistry;
using kavento::test::ProgramRun;
using kavento::test::runProgram;

// Each test gets an empty registry of its own, and unloads whatever servers it loaded at its
// end.
class TempRegistry : public ::testing::Test {
protected:
    std::filesystem::path registryFile() const { return registry_.file(); }

private:
    ControlRegistry registry_{"kavento-headtitle"};
};

} // namespace kavento::headtitle::test
