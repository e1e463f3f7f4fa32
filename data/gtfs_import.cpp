// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/gtfs_import.h"

#include "text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kavento::data {

namespace {

// How often the progress callback is asked, in bytes read.
constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;
// The directions of a route, in line order: "0", "1", any other value.
constexpr int kDirections = 3;

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A stop or line name as the network holds it: blanks around it removed, '>' (the separator of
// the stop sequence) written as the full-width '＞'.
std::u16string nameText(std::string_view field) {
    std::u16string name;
    // The reader has checked the bytes: nothing is replaced.
    text::appendUtf16FromUtf8(name, trimBlanks(field));
    std::replace(name.begin(), name.end(), kStopSeparator, u'\uFF1E');
    return name;
}

// A field of the feed as an error message shows it: cut short, never in the middle of a
// character, and with control characters written as \xHH, so that a feed cannot drive the
// terminal that shows the message.
std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 60;
    bool cut = false;
    if (text.size() > kShown) {
        std::size_t end = kShown;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text = text.substr(0, end);
        cut = true;
    }
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    if (cut) {
        out.append("...");
    }
    out.push_back('"');
    return out;
}

// The ids of one table, numbered in the order they came: their bytes in one pool, found through
// an open-addressing table of their numbers. A node-based map cost some 80 bytes an id besides
// the id, which for the trips of a large feed was a good part of the import's peak memory. Ids
// are looked up as they stand in the reader's buffer, without a copy.
class IdTable {
public:
    // Gives `id` the next number; false when it has one already.
    bool add(std::string_view id) {
        if (2 * (size() + 1) > slots_.size()) {
            grow();
        }
        std::uint32_t& slot = slots_[slotOf(id)];
        if (slot != 0) {
            return false;
        }
        if (pool_.size() + id.size() > kMaxPool) {
            throw std::bad_alloc();
        }
        pool_.append(id);
        ends_.push_back(static_cast<std::uint32_t>(pool_.size()));
        slot = static_cast<std::uint32_t>(ends_.size());
        return true;
    }
    // The number of `id`, or -1.
    std::int64_t find(std::string_view id) const {
        if (slots_.empty()) {
            return -1;
        }
        return std::int64_t{slots_[slotOf(id)]} - 1;
    }
    bool contains(std::string_view id) const { return find(id) >= 0; }
    std::size_t size() const { return ends_.size(); }

private:
    // The pool's offsets are 32 bits: a table of ids beyond them is a feed too large to import.
    static constexpr std::size_t kMaxPool = 0xFFFFFFFFu;

    std::string_view idOf(std::uint32_t number) const {
        const std::uint32_t begin = number == 0 ? 0 : ends_[number - 1];
        return std::string_view(pool_).substr(begin, ends_[number] - begin);
    }
    // The slot that holds `id`, or the empty one where it would go (the table is never full).
    std::size_t slotOf(std::string_view id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(id)&mask;; at = (at + 1) & mask) {
            if (slots_[at] == 0 || idOf(slots_[at] - 1) == id) {
                return at;
            }
        }
    }
    // Doubles the table (a power of two, at most half full), placing every id again.
    void grow() {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint32_t number : old) {
            if (number != 0) {
                std::size_t at = std::hash<std::string_view>{}(idOf(number - 1)) & mask;
                while (slots_[at] != 0) {
                    at = (at + 1) & mask;
                }
                slots_[at] = number;
            }
        }
    }

    std::string pool_;
    std::vector<std::uint32_t> ends_;
    // Each id's number + 1; 0 is an empty slot.
    std::vector<std::uint32_t> slots_;
};

struct Failure {
    FeedError error;
};

struct Cancelled {};

// One table of the feed, read record by record, its columns found by name.
class Table {
public:
    static constexpr std::size_t kDefaultBuffer = std::size_t{1} << 20;

    Table(FeedSource& feed, std::string_view name, const ProgressCallback& progress, bool required)
        : name_(name)
        , progress_(progress) {
        std::string error;
        source_ = feed.open(name, error);
        if (!error.empty()) {
            throw Failure{{name_, 0, error}};
        }
        if (!source_) {
            if (required) {
                throw Failure{{name_, 0, "the feed has no such file"}};
            }
            return;
        }
        total_ = feed.size(name).value_or(0);
        // A small file gets a buffer of its size rather than the reader's megabyte, which would be
        // allocated and cleared for nothing; the reader grows it should the size be wrong.
        reader_.emplace(*source_, total_ > 0 && total_ < kDefaultBuffer
                                      ? static_cast<std::size_t>(total_) + 1
                                      : kDefaultBuffer);
        if (!reader_->next()) {
            check();
            throw Failure{{name_, 1, "the file is empty: it has no header line"}};
        }
        for (std::size_t i = 0; i < reader_->fieldCount(); ++i) {
            columns_.emplace(std::string(trimBlanks(reader_->field(i))), i);
        }
        headerFields_ = reader_->fieldCount();
    }

    bool present() const { return reader_.has_value(); }

    std::size_t column(std::string_view name) const {
        const auto it = columns_.find(std::string(name));
        if (it == columns_.end()) {
            throw Failure{{name_, 1, "the header has no column \"" + std::string(name) + "\""}};
        }
        return it->second;
    }
    std::optional<std::size_t> optionalColumn(std::string_view name) const {
        const auto it = columns_.find(std::string(name));
        return it == columns_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

    // The next record, checked against the header.
    bool next() {
        if (!reader_->next()) {
            check();
            report(true);
            return false;
        }
        if (reader_->fieldCount() != headerFields_) {
            fail("the line has " + std::to_string(reader_->fieldCount()) + " fields, the header " +
                 std::to_string(headerFields_));
        }
        if (reader_->bytesRead() >= nextReport_) {
            report(false);
        }
        return true;
    }

    std::string_view field(std::size_t column) const { return trimBlanks(reader_->field(column)); }

    [[noreturn]] void fail(std::string what) const {
        throw Failure{{name_, reader_->line(), std::move(what)}};
    }

private:
    void check() const {
        if (const auto& error = reader_->error()) {
            throw Failure{{name_, error->line, error->what}};
        }
    }
    void report(bool finished) {
        nextReport_ = reader_->bytesRead() + kProgressStep;
        const std::uint64_t done = reader_->bytesRead();
        if (progress_ && !progress_(ImportProgress{name_, done, finished ? done : total_})) {
            throw Cancelled{};
        }
    }

    std::string name_;
    const ProgressCallback& progress_;
    std::unique_ptr<ByteSource> source_;
    std::optional<CsvReader> reader_;
    std::unordered_map<std::string, std::size_t> columns_;
    std::size_t headerFields_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t nextReport_ = kProgressStep;
};

struct Stop {
    std::u16string name;
    StopPlace place;
};

struct Route {
    std::string id;
    std::u16string name;
};

struct Row {
    std::uint32_t sequence;
    std::uint32_t stop;
};

// The trips of one route and direction, and the stops of the one that makes its line.
struct Group {
    std::int64_t best = -1; // trip index
    std::uint32_t bestCount = 0;
    std::vector<Row> rows;
};

std::optional<double> coordinate(std::string_view text, double limit) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(std::abs(value) <= limit)) {
        return std::nullopt;
    }
    return value;
}

class Importer {
public:
    Importer(FeedSource& feed, const ProgressCallback& progress)
        : feed_(feed)
        , progress_(progress) {}

    Network run() {
        readStops();
        readRoutes();
        readTrips();
        readStopTimes();
        Network network = makeNetwork();
        network.title = agencyName();
        readTransfers(network);
        return network;
    }

private:
    void readStops() {
        Table table(feed_, "stops.txt", progress_, true);
        const std::size_t id = table.column("stop_id");
        const std::size_t name = table.column("stop_name");
        const auto lat = table.optionalColumn("stop_lat");
        const auto lon = table.optionalColumn("stop_lon");
        while (table.next()) {
            const std::string_view key = table.field(id);
            if (key.empty()) {
                table.fail("the stop_id is empty");
            }
            if (!stopIndex_.add(key)) {
                table.fail("stop_id " + quoted(key) + " is given twice");
            }
            Stop stop{nameText(table.field(name)), {}};
            stop.place.stopId = key;
            if (lat && lon) {
                const auto y = coordinate(table.field(*lat), 90);
                const auto x = coordinate(table.field(*lon), 180);
                // 0,0 is how many feeds write "not known".
                if (y && x && !(*y == 0 && *x == 0)) {
                    stop.place.latitude = *y;
                    stop.place.longitude = *x;
                }
            }
            stops_.push_back(std::move(stop));
        }
    }

    void readRoutes() {
        Table table(feed_, "routes.txt", progress_, true);
        const std::size_t id = table.column("route_id");
        const auto shortName = table.optionalColumn("route_short_name");
        const auto longName = table.optionalColumn("route_long_name");
        while (table.next()) {
            const std::string_view key = table.field(id);
            if (key.empty()) {
                table.fail("the route_id is empty");
            }
            if (!routeIndex_.add(key)) {
                table.fail("route_id " + quoted(key) + " is given twice");
            }
            std::u16string name = shortName ? nameText(table.field(*shortName)) : u"";
            if (name.empty() && longName) {
                name = nameText(table.field(*longName));
            }
            if (name.empty()) {
                name = nameText(key);
            }
            routes_.push_back(Route{std::string(key), std::move(name)});
        }
        groups_.resize(routes_.size() * kDirections);
    }

    void readTrips() {
        Table table(feed_, "trips.txt", progress_, true);
        const std::size_t route = table.column("route_id");
        const std::size_t id = table.column("trip_id");
        const auto direction = table.optionalColumn("direction_id");
        while (table.next()) {
            const std::string_view key = table.field(id);
            if (key.empty()) {
                table.fail("the trip_id is empty");
            }
            const std::int64_t found = routeIndex_.find(table.field(route));
            if (found < 0) {
                table.fail("unknown route_id " + quoted(table.field(route)));
            }
            int way = 2;
            if (direction) {
                const std::string_view value = table.field(*direction);
                way = value == "0" ? 0 : value == "1" ? 1 : 2;
            }
            if (!tripIndex_.add(key)) {
                table.fail("trip_id " + quoted(key) + " is given twice");
            }
            tripGroup_.push_back(static_cast<std::uint32_t>(found) * kDirections +
                                 static_cast<std::uint32_t>(way));
        }
        tripCount_.assign(tripGroup_.size(), 0);
        tripState_.assign(tripGroup_.size(), kUntouched);
    }

    // One pass keeps, for each route and direction, the stops of its leading trip so far; that is
    // the answer when every trip's rows stand together, as feeds usually write them. If a trip's
    // rows turn out to be scattered, the counts are complete after the pass, and a second pass
    // collects the stops of the winners.
    void readStopTimes() {
        bool together = passOverStopTimes(false);
        if (together) {
            return;
        }
        for (Group& group : groups_) {
            group = Group();
        }
        for (std::size_t trip = 0; trip < tripGroup_.size(); ++trip) {
            Group& group = groups_[tripGroup_[trip]];
            if (tripCount_[trip] > group.bestCount) {
                group.best = static_cast<std::int64_t>(trip);
                group.bestCount = tripCount_[trip];
            }
        }
        passOverStopTimes(true);
    }

    // Returns false when some trip's rows are not together.
    bool passOverStopTimes(bool winnersOnly) {
        Table table(feed_, "stop_times.txt", progress_, true);
        const std::size_t tripColumn = table.column("trip_id");
        const std::size_t stopColumn = table.column("stop_id");
        const std::size_t sequenceColumn = table.column("stop_sequence");
        std::string lastTrip;
        std::int64_t trip = -1;
        bool together = true;
        run_.clear();
        while (table.next()) {
            const std::string_view tripId = table.field(tripColumn);
            if (trip < 0 || tripId != lastTrip) {
                const std::int64_t found = tripIndex_.find(tripId);
                if (found < 0) {
                    table.fail("unknown trip_id " + quoted(tripId));
                }
                if (!winnersOnly) {
                    endRun(trip, together);
                }
                trip = found;
                lastTrip.assign(tripId);
                if (!winnersOnly) {
                    if (tripState_[trip] == kFinished) {
                        together = false;
                    }
                    tripState_[trip] = kRunning;
                }
            }
            const std::string_view stopId = table.field(stopColumn);
            const std::int64_t stop = stopIndex_.find(stopId);
            if (stop < 0) {
                table.fail("unknown stop_id " + quoted(stopId));
            }
            const std::string_view text = table.field(sequenceColumn);
            std::uint32_t sequence = 0;
            const auto [end, ec] =
                std::from_chars(text.data(), text.data() + text.size(), sequence);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
                table.fail("stop_sequence " + quoted(text) + " is not a whole number");
            }
            const Row row{sequence, static_cast<std::uint32_t>(stop)};
            if (winnersOnly) {
                Group& group = groups_[tripGroup_[trip]];
                if (group.best == trip) {
                    group.rows.push_back(row);
                }
            } else {
                ++tripCount_[trip];
                if (together) {
                    run_.push_back(row);
                }
            }
        }
        if (!winnersOnly) {
            endRun(trip, together);
        }
        return together;
    }

    void endRun(std::int64_t trip, bool together) {
        if (trip < 0) {
            return;
        }
        tripState_[trip] = kFinished;
        if (together) {
            Group& group = groups_[tripGroup_[trip]];
            const std::uint32_t count = tripCount_[trip];
            // More rows win; on a tie the trip that comes first in trips.txt.
            if (count > 0 &&
                (count > group.bestCount || (count == group.bestCount && trip < group.best))) {
                group.best = trip;
                group.bestCount = count;
                group.rows.swap(run_);
            }
        }
        run_.clear();
    }

    Network makeNetwork() {
        Network network;
        std::unordered_set<std::u16string_view> listed;
        for (std::size_t r = 0; r < routes_.size(); ++r) {
            for (int way = 0; way < kDirections; ++way) {
                Group& group = groups_[r * kDirections + static_cast<std::size_t>(way)];
                if (group.rows.empty()) {
                    continue;
                }
                std::stable_sort(
                    group.rows.begin(), group.rows.end(),
                    [](const Row& a, const Row& b) { return a.sequence < b.sequence; });
                std::u16string sequence;
                std::vector<StopPlace> where;
                const std::u16string* previous = nullptr;
                for (const Row& row : group.rows) {
                    const Stop& stop = stops_[row.stop];
                    if (previous != nullptr && *previous == stop.name) {
                        continue;
                    }
                    previous = &stop.name;
                    sequence.append(stop.name);
                    sequence.push_back(kStopSeparator);
                    where.push_back(stop.place);
                }
                network.addLine(routes_[r].name, std::move(sequence), std::move(where));
                group.rows = {};
            }
        }
        if (network.lineCount() == 0) {
            throw Failure{
                {"trips.txt", 0, "the feed has no usable line: no route has a trip with stops"}};
        }
        // The stop list: each name once, as the lines first name it.
        for (int i = 1; i <= network.lineCount(); ++i) {
            for (const std::u16string_view name : splitStops(network.linestops[i])) {
                if (!name.empty() && listed.insert(name).second) {
                    network.stationlist.emplace_back(name);
                }
            }
        }
        return network;
    }

    // The changes the feed offers between two stops (any but transfer_type 3, "not possible").
    // The file is optional; a row naming a stop the feed does not have is a bad reference like
    // any other. A row without stops (a change between two trips) links no stops.
    void readTransfers(Network& network) {
        Table table(feed_, "transfers.txt", progress_, false);
        if (!table.present()) {
            return;
        }
        const std::size_t from = table.column("from_stop_id");
        const std::size_t to = table.column("to_stop_id");
        const auto type = table.optionalColumn("transfer_type");
        while (table.next()) {
            const std::string_view a = table.field(from);
            const std::string_view b = table.field(to);
            for (const std::string_view id : {a, b}) {
                if (!id.empty() && !stopIndex_.contains(id)) {
                    table.fail("unknown stop_id " + quoted(id));
                }
            }
            if (a.empty() || b.empty() || a == b || (type && table.field(*type) == "3")) {
                continue;
            }
            network.transferLinks.emplace_back(a, b);
        }
    }

    // The name of the feed's first agency, for the map's title; the file is optional, and a fault
    // in it costs only the title.
    std::u16string agencyName() {
        try {
            Table table(feed_, "agency.txt", progress_, false);
            if (!table.present()) {
                return {};
            }
            const auto name = table.optionalColumn("agency_name");
            if (name && table.next()) {
                return nameText(table.field(*name));
            }
        } catch (const Failure&) {
        }
        return {};
    }

    static constexpr std::uint8_t kUntouched = 0;
    static constexpr std::uint8_t kRunning = 1;
    static constexpr std::uint8_t kFinished = 2;

    FeedSource& feed_;
    const ProgressCallback& progress_;
    std::vector<Stop> stops_;
    IdTable stopIndex_;
    std::vector<Route> routes_;
    IdTable routeIndex_;
    IdTable tripIndex_;
    std::vector<std::uint32_t> tripGroup_;
    std::vector<std::uint32_t> tripCount_;
    std::vector<std::uint8_t> tripState_;
    std::vector<Group> groups_;
    std::vector<Row> run_;
};

} // namespace

std::string FeedError::text() const {
    if (file.empty()) {
        return what;
    }
    std::string out = file;
    if (line > 0) {
        out += ", line " + std::to_string(line);
    }
    out += ": " + what;
    return out;
}

ImportResult importGtfs(FeedSource& feed, const ProgressCallback& progress) {
    ImportResult result;
    try {
        Importer importer(feed, progress);
        result.network = importer.run();
    } catch (const Failure& failure) {
        result.error = failure.error;
    } catch (const Cancelled&) {
        result.cancelled = true;
    } catch (const std::bad_alloc&) {
        result.error = FeedError{"", 0, "the feed is too large for the memory of this machine"};
    }
    return result;
}

} // namespace kavento::data
