// What the web page shows, as the server reads it: the pages and entries
// of the data maps, the readings table and the state of the link. The
// station service gives it; tests give their own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "FeedLink.h"
#include "Readings.h"

namespace web {

inline constexpr std::size_t kPages = std::tuple_size_v<Readings>;

using LinkStatus = station::FeedLink;

struct EntryInfo {
    unsigned key = 0;  // entry key: index into the page's readings
    std::string kind;
    std::string caption;  // the data map's title
    std::string subtitle;
    std::string unit;  // as in the data map ("C")
    int decimals = 0;  // of the value's text, from the entry's divisor
};

struct PageInfo {
    unsigned index = 0;  // page number: index into the readings table
    std::string name;    // the tab's caption
    std::vector<EntryInfo> entries;
};

// The values derived from the readings, shown as one more page after the
// data maps' ("Obliczone"): `values[i]` is that of `entries[i]` (their keys
// are their places here); `tendency` the word of the pressure's tendency.
struct DerivedPage {
    std::string name;
    std::vector<EntryInfo> entries;
    std::vector<Reading> values;
    std::string tendency;
};

// Texts in UTF-8.
class StationFeed {
  public:
    virtual ~StationFeed() = default;
    // In the window's order; held until the next call (no copy a reading).
    virtual const std::vector<PageInfo>& pages() const = 0;
    virtual Readings readings() const = 0;
    virtual LinkStatus link() const = 0;
    // None where nothing is derived.
    virtual DerivedPage derived() const { return {}; }
    // Whether the readings are at most `within` old; a feed that cannot
    // tell says they are.
    virtual bool fresh(std::chrono::milliseconds within) const {
        (void)within;
        return true;
    }
};

// The pages of a data-map page set: `names[i]` and `maps[i]` describe page
// i; texts converted to UTF-8 from the maps' code page where they are not
// UTF-8 already, the decimals from each entry's divisor.
std::vector<PageInfo> PagesOf(const std::vector<std::string>& names,
                              const std::vector<DataMap>& maps);

}  // namespace web
