// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The questions the window's procedures ask of the network, as plain functions: each reads the
// network and its arguments only and returns its answer. QueryEngine runs them under the
// procedures' fixed names and writes their answers into the form state.

#include "data/network.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::query {

// The line number an item of lisFind1, lisfind2 or a record field stands for: its decimal digits
// with blanks around them; anything else, or a number of ten digits or more, is 0 (an empty
// line). Numbers past the network's last line read as empty lines too.
int lineNumberOf(std::u16string_view item);

// The number of the last stop of `stops` whose name contains `text`, counted from 1; 0 when no
// single stop contains it (a text with ">" never does).
int lastStopContaining(std::u16string_view stops, std::u16string_view text);

// Appends `value` in decimal, as the working lists and records write numbers.
void appendDecimal(std::u16string& out, std::int64_t value);

// Only U+0020 goes: other white space belongs to the text.
std::u16string_view trimBlanks(std::u16string_view text);

// The first line whose name begins with `prefix`, Latin letters taken in either case; 0 when
// none does. The line lookup's rule (the list it searches holds the lines in line order).
int firstLineNamed(const data::Network& network, std::u16string_view prefix);

// Every line whose stop sequence contains `text`, ascending: the stop lookup's rule. The text is
// searched as it stands, separators included, so it may run across stops.
std::vector<int> linesThrough(const data::Network& network, std::u16string_view text);

// Where the two texts of a transfer search occur, line by line (slot 0 unused). A line holding
// both is a direct line; otherwise the lines holding one are the start or destination lines of
// the search for one change.
struct TextsOnLines {
    // The start text's last occurrence in each line's stop sequence, npos where it has none: it
    // also tells where the start lies on the line.
    std::vector<std::size_t> startLast;
    std::vector<unsigned char> destination;

    bool holdsStart(int line) const {
        return startLast[static_cast<std::size_t>(line)] != std::u16string_view::npos;
    }
    bool holdsDestination(int line) const {
        return destination[static_cast<std::size_t>(line)] != 0;
    }
    bool direct(int line) const { return holdsStart(line) && holdsDestination(line); }
};

// Fills `out` (its buffers reused) for every line of the network.
void findTextsOnLines(const data::Network& network, std::u16string_view start,
                      std::u16string_view destination, TextsOnLines& out);

// The stops next to `stop` on `lines` (findlab's rule): on each line in turn, the second stop
// when it is the first, the one before the last when it is the last, and the stops on either
// side of an inner stop of that name; each stop once, where first found. Only a whole stop name
// has neighbours. The views point into the network.
std::vector<std::u16string_view> neighbouringStops(const data::Network& network,
                                                   std::u16string_view stop,
                                                   std::span<const int> lines);

// The stops ridden on one change (findstab's rule): from the start to the change on
// `firstLine`, then from the change to the destination on `secondLine`, each leg counted by the
// positions of the last stop containing each text, whatever the direction. `changeOnSecond` is
// the change stop's name on the second line: the same stop, or the one walked to.
int stopsRidden(const data::Network& network, int firstLine, int secondLine,
                std::u16string_view startText, std::u16string_view destinationText,
                std::u16string_view changeOnFirst, std::u16string_view changeOnSecond);

// One connection with one change: ride `firstLine` to `changeStop`, change to `secondLine`,
// `ridden` stops in all. A change on foot walks `walkMetres` (rounded to ten) from the change
// stop to `walkedTo` on the second line.
struct OneChange {
    std::int64_t ridden = 0;
    int firstLine = 0;
    int secondLine = 0;
    std::u16string_view changeStop;
    bool onFoot = false;
    std::u16string_view walkedTo;
    std::int64_t walkMetres = 0;
};

// A walk's metres as a record gives them: rounded to ten.
std::int64_t roundedWalkMetres(double metres);

// Appends the transfer record of `change` to `out`: the count, the two line numbers and the
// change stop, each followed by ","; a change on foot adds ">", the stop walked to and
// "," with the metres after the change stop (no stop name holds a ">").
void appendTransferRecord(std::u16string& out, const OneChange& change);

// A transfer record read back, its fields as they stand in the record. A malformed record gives
// empty fields; the line fields read as lineNumberOf reads them.
struct TransferRecordFields {
    std::u16string_view ridden;
    int firstLine = 0;
    int secondLine = 0;
    std::u16string_view changeStop;
    bool onFoot = false;
    std::u16string_view walkedTo;
    std::u16string_view walkMetres;
};
TransferRecordFields readTransferRecord(std::u16string_view record);

} // namespace kavento::query
