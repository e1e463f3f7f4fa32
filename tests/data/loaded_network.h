#pragma once

#include <gtest/gtest.h>

#include "data/route_table.h"

namespace kavento::data::test {

// Tests over the built-in network after the start-up load, made once for each suite (the table
// is large, so it lives on the heap).
class LoadedNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        table_ = new RouteTable;
        loadroutes(*table_);
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static const RouteTable& table() { return *table_; }

private:
    static inline RouteTable* table_ = nullptr;
};

} // namespace kavento::data::test
