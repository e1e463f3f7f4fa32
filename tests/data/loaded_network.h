// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "data/network.h"

namespace kavento::data::test {

// Tests over the built-in network after the start-up load, made once for each suite (the table
// is large, so it lives on the heap).
class LoadedNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        table_ = new Network;
        loadroutes(*table_);
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static const Network& table() { return *table_; }

private:
    static inline Network* table_ = nullptr;
};

} // namespace kavento::data::test
