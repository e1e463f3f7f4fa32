// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/network_queries.h"

#include "query/text_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace kavento::query {

namespace {

constexpr auto npos = std::u16string_view::npos;

char16_t foldAsciiCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

// Line names hold capitals; only A-Z and a-z are taken as the same letter.
bool startsWithIgnoringAsciiCase(std::u16string_view name, std::u16string_view prefix) {
    if (prefix.size() > name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldAsciiCase(name[i]) != foldAsciiCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Splits a stop sequence at its separators; the text after the last one is no stop.
void splitStops(std::u16string_view stops, std::vector<std::u16string_view>& out) {
    out.clear();
    std::size_t begin = 0;
    for (std::size_t p = 0; p < stops.size(); ++p) {
        if (stops[p] == data::kStopSeparator) {
            out.push_back(stops.substr(begin, p - begin));
            begin = p + 1;
        }
    }
}

} // namespace

void appendDecimal(std::u16string& out, std::int64_t value) {
    char16_t digits[24];
    char16_t* first = std::end(digits);
    const bool negative = value < 0;
    auto magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    do {
        *--first = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--first = u'-';
    }
    out.append(first, static_cast<std::size_t>(std::end(digits) - first));
}

std::u16string_view trimBlanks(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

int lineNumberOf(std::u16string_view item) {
    const std::u16string_view digits = trimBlanks(item);
    if (digits.empty()) {
        return 0;
    }
    int value = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
        if (value >= 100000000) {
            return 0;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

int lastStopContaining(std::u16string_view stops, std::u16string_view text) {
    if (text.find(data::kStopSeparator) != npos) {
        return 0;
    }
    const std::size_t lastSeparator = stops.rfind(data::kStopSeparator);
    if (lastSeparator == npos || text.size() > lastSeparator) {
        return 0;
    }
    // The text holds no separator, so its last occurrence before the last separator lies inside
    // the last stop that contains it; the separators before it number that stop.
    const std::size_t at =
        text.empty() ? lastSeparator : findLastText(stops.substr(0, lastSeparator), text);
    if (at == npos) {
        return 0;
    }
    return static_cast<int>(countUnit(stops.substr(0, at), data::kStopSeparator)) + 1;
}

int firstLineNamed(const data::Network& network, std::u16string_view prefix) {
    const std::vector<std::u16string>& names = network.linename;
    for (std::size_t line = 1; line < names.size(); ++line) {
        if (startsWithIgnoringAsciiCase(names[line], prefix)) {
            return static_cast<int>(line);
        }
    }
    return 0;
}

std::vector<int> linesThrough(const data::Network& network, std::u16string_view text) {
    std::vector<int> lines;
    for (int line = 1; line <= network.lineCount(); ++line) {
        if (containsText(network.lineStops(line), text)) {
            lines.push_back(line);
        }
    }
    return lines;
}

void findTextsOnLines(const data::Network& network, std::u16string_view start,
                      std::u16string_view destination, TextsOnLines& out) {
    const auto slots = static_cast<std::size_t>(network.lineCount()) + 1;
    out.startLast.assign(slots, npos);
    out.destination.assign(slots, 0);
    for (int line = 1; line <= network.lineCount(); ++line) {
        const std::u16string_view stops = network.lineStops(line);
        const auto at = static_cast<std::size_t>(line);
        out.startLast[at] = findLastText(stops, start);
        out.destination[at] = containsText(stops, destination);
    }
}

std::vector<std::u16string_view> neighbouringStops(const data::Network& network,
                                                   std::u16string_view stop,
                                                   std::span<const int> lines) {
    std::vector<std::u16string_view> found;
    const auto offer = [&found](std::u16string_view neighbour) {
        if (std::find(found.begin(), found.end(), neighbour) == found.end()) {
            found.push_back(neighbour);
        }
    };
    // Every line is covered, however many there are, and every stop of each: the stops are
    // compared where they stand, in no table of fixed size.
    std::vector<std::u16string_view> stops;
    for (const int line : lines) {
        splitStops(network.lineStops(line), stops);
        const std::size_t n = stops.size();
        const auto at = [&stops](std::size_t k) { return stops[k - 1]; };
        // A line of one stop has no neighbour to offer.
        if (n >= 2 && stop == at(1)) {
            offer(at(2));
        }
        if (n >= 2 && stop == at(n)) {
            offer(at(n - 1));
        }
        for (std::size_t j = 2; j + 1 <= n; ++j) {
            if (stop == at(j)) {
                offer(at(j - 1));
                offer(at(j + 1));
            }
        }
    }
    return found;
}

int stopsRidden(const data::Network& network, int firstLine, int secondLine,
                std::u16string_view startText, std::u16string_view destinationText,
                std::u16string_view changeOnFirst, std::u16string_view changeOnSecond) {
    // The last stop wins everywhere: each position is that of the last stop containing the text.
    const std::u16string_view first = network.lineStops(firstLine);
    const std::u16string_view second = network.lineStops(secondLine);
    return std::abs(lastStopContaining(first, startText) -
                    lastStopContaining(first, changeOnFirst)) +
           std::abs(lastStopContaining(second, destinationText) -
                    lastStopContaining(second, changeOnSecond));
}

std::int64_t roundedWalkMetres(double metres) {
    return std::llround(metres / 10) * 10;
}

void appendTransferRecord(std::u16string& out, const OneChange& change) {
    appendDecimal(out, change.ridden);
    out.push_back(u',');
    appendDecimal(out, change.firstLine);
    out.push_back(u',');
    appendDecimal(out, change.secondLine);
    out.push_back(u',');
    out.append(change.changeStop);
    if (change.onFoot) {
        out.push_back(data::kStopSeparator);
        out.append(change.walkedTo);
        out.push_back(u',');
        appendDecimal(out, change.walkMetres);
    }
    out.push_back(u',');
}

TransferRecordFields readTransferRecord(std::u16string_view record) {
    // The first three fields are numbers. The rest, up to the last comma, names the stop: read
    // whole, since a feed's stop name may hold a comma; a change on foot adds the separator, the
    // stop it walks to and a comma with the metres.
    std::u16string_view numbers[3];
    std::size_t fields = 0;
    std::size_t previous = 0;
    for (std::size_t p = 0; p < record.size() && fields < 3; ++p) {
        if (record[p] == u',') {
            numbers[fields++] = record.substr(previous, p - previous);
            previous = p + 1;
        }
    }
    TransferRecordFields out;
    out.ridden = numbers[0];
    out.firstLine = lineNumberOf(numbers[1]);
    out.secondLine = lineNumberOf(numbers[2]);
    const std::size_t lastComma = record.rfind(u',');
    if (fields == 3 && lastComma != npos && lastComma >= previous) {
        out.changeStop = record.substr(previous, lastComma - previous);
    }
    const std::size_t walkAt = out.changeStop.find(data::kStopSeparator);
    if (walkAt != npos) {
        out.onFoot = true;
        out.walkedTo = out.changeStop.substr(walkAt + 1);
        out.changeStop = out.changeStop.substr(0, walkAt);
        const std::size_t comma = out.walkedTo.rfind(u',');
        if (comma != npos) {
            out.walkMetres = out.walkedTo.substr(comma + 1);
            out.walkedTo = out.walkedTo.substr(0, comma);
        }
    }
    return out;
}

} // namespace kavento::query
