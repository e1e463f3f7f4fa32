// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the network table data/network.tsv into C++ source that holds the route rows and the
// stop list as UTF-16 literals, so that the program carries the network and reads no file.
//
// Usage: kavento_network_embed <network.tsv> <output.cpp>
//
// The table is checked before anything is written: a malformed table stops the build with the
// file name, the line number and what is wrong, and leaves no output behind.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/utf8.h"

namespace {

struct TableError {
    std::size_t line;
    std::string message;
};

[[noreturn]] void fail(std::size_t line, std::string message) {
    throw TableError{line, std::move(message)};
}

// Decodes strict UTF-8 into code points; nullopt on any malformed or overlong sequence.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const kavento::text::Utf8Piece piece = kavento::text::readUtf8(text, i);
        if (!piece.valid) {
            return std::nullopt;
        }
        out.push_back(piece.code);
        i += piece.length;
    }
    return out;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// A text of the table: valid UTF-8 without control characters.
std::u32string checkedText(std::size_t line, std::string_view field, const char* what) {
    const auto decoded = decodeUtf8(field);
    if (!decoded) {
        fail(line, std::string(what) + " is not valid UTF-8");
    }
    for (const char32_t c : *decoded) {
        if (c < 0x20 || c == 0x7F) {
            fail(line, std::string(what) + " contains a control character");
        }
    }
    return *decoded;
}

long parseIndex(std::size_t line, std::string_view field) {
    if (field.empty() || field.size() > 6 ||
        field.find_first_not_of("0123456789") != std::string_view::npos) {
        fail(line, "index '" + std::string(field) + "' is not a whole number");
    }
    return std::stol(std::string(field));
}

double parseCoordinate(std::size_t line, std::string_view field) {
    const std::string text(field);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || value < -1000.0 || value > 1000.0) {
        fail(line, "coordinate '" + text + "' is not a number of kilometres");
    }
    return value;
}

void parsePolyline(std::size_t line, std::string_view field) {
    std::istringstream points{std::string(field)};
    std::string point;
    int count = 0;
    while (points >> point) {
        const std::size_t comma = point.find(',');
        if (comma == std::string::npos) {
            fail(line, "point '" + point + "' is not written as x,y");
        }
        parseCoordinate(line, std::string_view(point).substr(0, comma));
        parseCoordinate(line, std::string_view(point).substr(comma + 1));
        ++count;
    }
    if (count < 2) {
        fail(line, "a course or outline needs at least two points");
    }
}

struct Table {
    std::vector<std::u32string> rows;
    std::vector<std::size_t> rowLines;
    std::vector<std::u32string> stations;
    std::map<std::u32string, std::size_t> places; // name -> line of its coordinates
    // (name, route index) -> line of the coordinates of that route's stop of the name, where
    // two stops far apart share one name.
    std::map<std::pair<std::u32string, long>, std::size_t> linePlaces;
    // Every place record in table order: name, east, north, route index (0: every route).
    struct Place {
        std::u32string name;
        double east;
        double north;
        long route;
    };
    std::vector<Place> placeList;
};

std::string toUtf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        kavento::text::appendUtf8(out, c);
    }
    return out;
}

// A route row is a line name, '>', and one or more stops each followed by '>'.
void checkRouteRow(std::size_t line, const std::u32string& row) {
    const std::size_t first = row.find(U'>');
    if (first == std::u32string::npos) {
        fail(line, "route row has no '>' after the line name");
    }
    if (first == 0) {
        fail(line, "route row has no line name before the first '>'");
    }
    if (row.back() != U'>') {
        fail(line, "route row does not end with '>' after its last stop");
    }
    if (first + 1 == row.size()) {
        fail(line, "route row has no stops");
    }
    if (row.find(U">>") != std::u32string::npos) {
        fail(line, "route row has an empty stop name ('>>')");
    }
}

Table readTable(std::istream& in) {
    Table table;
    std::string raw;
    std::size_t lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string_view line(raw);
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto fields = splitTabs(line);
        const std::string_view kind = fields[0];
        auto expectFields = [&](std::size_t n, const char* form) {
            if (fields.size() != n) {
                fail(lineNo, "a '" + std::string(kind) + "' record has " + std::to_string(n) +
                                 " tab-separated fields: " + form);
            }
        };
        if (kind == "route") {
            expectFields(3, "route <index> <row>");
            const long index = parseIndex(lineNo, fields[1]);
            if (index != static_cast<long>(table.rows.size()) + 1) {
                fail(lineNo, "route index " + std::to_string(index) + " out of order, expected " +
                                 std::to_string(table.rows.size() + 1));
            }
            if (!table.stations.empty()) {
                fail(lineNo, "route rows must all come before the stop list");
            }
            auto row = checkedText(lineNo, fields[2], "route row");
            checkRouteRow(lineNo, row);
            table.rows.push_back(std::move(row));
            table.rowLines.push_back(lineNo);
        } else if (kind == "station") {
            expectFields(3, "station <index> <name>");
            const long index = parseIndex(lineNo, fields[1]);
            if (index != static_cast<long>(table.stations.size())) {
                fail(lineNo, "station index " + std::to_string(index) + " out of order, expected " +
                                 std::to_string(table.stations.size()));
            }
            auto name = checkedText(lineNo, fields[2], "stop name");
            if (name.empty() || name.find(U'>') != std::u32string::npos) {
                fail(lineNo, "a stop name is not empty and holds no '>'");
            }
            table.stations.push_back(std::move(name));
        } else if (kind == "place") {
            if (fields.size() != 4 && fields.size() != 5) {
                fail(lineNo, "a 'place' record has 4 or 5 tab-separated fields: place <stop name> "
                             "<x km> <y km> [<route index>]");
            }
            auto name = checkedText(lineNo, fields[1], "stop name");
            const double east = parseCoordinate(lineNo, fields[2]);
            const double north = parseCoordinate(lineNo, fields[3]);
            const long route = fields.size() == 5 ? parseIndex(lineNo, fields[4]) : 0;
            table.placeList.push_back({name, east, north, route});
            if (fields.size() == 5) {
                if (!table.linePlaces.emplace(std::pair{std::move(name), route}, lineNo).second) {
                    fail(lineNo, "stop '" + std::string(fields[1]) + "' of route " +
                                     std::string(fields[4]) + " already has coordinates");
                }
            } else if (!table.places.emplace(std::move(name), lineNo).second) {
                fail(lineNo, "stop '" + std::string(fields[1]) + "' already has coordinates");
            }
        } else if (kind == "river" || kind == "park") {
            expectFields(3, "river|park <name> <x,y x,y ...>");
            checkedText(lineNo, fields[1], "name");
            parsePolyline(lineNo, fields[2]);
        } else {
            fail(lineNo, "unknown record kind '" + std::string(kind) +
                             "' (expected route, station, place, river or park)");
        }
    }
    if (table.rows.empty()) {
        fail(lineNo, "the table holds no route rows");
    }
    if (table.stations.empty()) {
        fail(lineNo, "the table holds no stop list");
    }
    // Every stop has a place on the map, its route's own or its name's; the map is drawn from
    // these coordinates.
    std::set<std::pair<std::u32string, long>> served;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::u32string& row = table.rows[r];
        const long route = static_cast<long>(r) + 1;
        std::size_t prev = row.find(U'>') + 1;
        for (std::size_t p = prev; p < row.size(); ++p) {
            if (row[p] == U'>') {
                std::u32string stop = row.substr(prev, p - prev);
                if (!table.places.contains(stop) && !table.linePlaces.contains({stop, route})) {
                    fail(table.rowLines[r], "stop '" + toUtf8(stop) + "' has no place record");
                }
                served.emplace(std::move(stop), route);
                prev = p + 1;
            }
        }
    }
    // A route's own place is for a stop the route has; anything else is a slip of the pen.
    for (const auto& [key, line] : table.linePlaces) {
        if (!served.contains(key)) {
            fail(line, "route " + std::to_string(key.second) + " has no stop '" +
                           toUtf8(key.first) + "'");
        }
    }
    return table;
}

// A C++ literal u"..." of the text: ASCII stays readable, everything else becomes \uXXXX, so the
// generated file is plain ASCII whatever the compiler assumes about source encoding.
std::string literal(const std::u32string& text) {
    std::string out = "u\"";
    char buffer[16];
    for (const char32_t c : text) {
        if (c == U'"' || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    out += '"';
    return out;
}

std::string generate(const Table& table, const std::string& source) {
    std::ostringstream out;
    out << "// Generated by kavento_network_embed from " << source << ". Do not edit.\n"
        << "#include \"data/builtin_network.h\"\n"
        << "#include \"data/network.h\"\n\n"
        << "#include <iterator>\n\n"
        << "namespace kavento::data {\n"
        << "namespace {\n\n"
        << "constexpr std::u16string_view kRouteRows[] = {\n";
    for (const auto& row : table.rows) {
        out << "    " << literal(row) << ",\n";
    }
    out << "};\n\n"
        << "constexpr std::u16string_view kStationNames[] = {\n";
    for (const auto& name : table.stations) {
        out << "    " << literal(name) << ",\n";
    }
    out << "};\n\n"
        << "constexpr BuiltinPlace kPlaces[] = {\n";
    char number[64];
    for (const auto& place : table.placeList) {
        out << "    {" << literal(place.name) << ", ";
        std::snprintf(number, sizeof number, "%.6f, %.6f, ", place.east, place.north);
        out << number << place.route << "},\n";
    }
    out << "};\n\n"
        << "static_assert(std::size(kRouteRows) == kLineCount,\n"
        << "              \"the network table must hold one route row per line\");\n"
        << "static_assert(std::size(kStationNames) == kStationCount,\n"
        << "              \"the network table must hold the whole stop list\");\n\n"
        << "} // namespace\n\n"
        << "std::span<const std::u16string_view> builtinRouteRows() { return kRouteRows; }\n"
        << "std::span<const std::u16string_view> builtinStationNames() { return kStationNames; "
           "}\n"
        << "std::span<const BuiltinPlace> builtinPlaces() { return kPlaces; }\n\n"
        << "} // namespace kavento::data\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kavento_network_embed <network.tsv> <output.cpp>\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": cannot be read\n";
        return 1;
    }
    std::string text;
    try {
        const Table table = readTable(in);
        text = generate(table, std::filesystem::path(input).filename().string());
    } catch (const TableError& e) {
        std::cerr << input << ":" << e.line << ": error: " << e.message << "\n";
        return 1;
    }
    // Written beside the target and renamed over it, so a failed run never leaves half a file.
    const std::filesystem::path temporary = output.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::cerr << temporary.string() << ": cannot be written\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        std::cerr << output.string() << ": cannot be written: " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
