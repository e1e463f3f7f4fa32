// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/network_queries.h"
#include "query/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavento::query {
namespace {

// A record written from a connection reads back as the same connection, whatever the stop names
// hold: the report turns exactly what the search found into its sentence.
TEST(TransferRecordTest, ReadsBackWhatWasWritten) {
    struct Case {
        OneChange change;
        std::u16string record;
        std::u16string metres;
    };
    const auto byName = [](std::int64_t ridden, int first, int second, std::u16string_view stop) {
        OneChange change;
        change.ridden = ridden;
        change.firstLine = first;
        change.secondLine = second;
        change.changeStop = stop;
        return change;
    };
    const auto onFoot = [&](std::u16string_view stop, std::u16string_view to, std::int64_t m) {
        OneChange change = byName(4, 12, 345, stop);
        change.onFoot = true;
        change.walkedTo = to;
        change.walkMetres = m;
        return change;
    };
    const std::vector<Case> cases = {
        {byName(13, 1, 225, u"爱群大厦"), u"13,1,225,爱群大厦,", u""},
        // A feed's stop name may hold commas; the stop runs to the record's last comma.
        {byName(0, 7, 8, u"Main St, North"), u"0,7,8,Main St, North,", u""},
        {onFoot(u"5 AV/W 57 ST", u"W 57 ST, 5 AV", 140),
         u"4,12,345,5 AV/W 57 ST>W 57 ST, 5 AV,140,", u"140"},
    };
    for (const Case& c : cases) {
        std::u16string record;
        appendTransferRecord(record, c.change);
        EXPECT_EQ(record, c.record);
        const TransferRecordFields fields = readTransferRecord(record);
        EXPECT_EQ(countOf(fields.ridden), c.change.ridden);
        EXPECT_EQ(fields.firstLine, c.change.firstLine);
        EXPECT_EQ(fields.secondLine, c.change.secondLine);
        EXPECT_EQ(fields.changeStop, c.change.changeStop);
        EXPECT_EQ(fields.onFoot, c.change.onFoot);
        EXPECT_EQ(fields.walkedTo, c.change.walkedTo);
        EXPECT_EQ(fields.walkMetres, c.metres);
    }
}

TEST(TransferRecordTest, WalksAreRoundedToTenMetres) {
    EXPECT_EQ(roundedWalkMetres(144.9), 140);
    EXPECT_EQ(roundedWalkMetres(145), 150);
    EXPECT_EQ(roundedWalkMetres(0), 0);
}

} // namespace
} // namespace kavento::query
