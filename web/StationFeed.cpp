/*
 * Turns tab names and data maps into the page list the web page shows, with texts in UTF-8.
 */
#include "StationFeed.h"

#include "TextCodec.h"
#include "ValueText.h"

namespace web {

std::vector<PageInfo> PagesOf(const std::vector<std::string>& names,
                              const std::vector<DataMap>& maps) {
    std::vector<PageInfo> pages;
    // The shortest of names, maps and the readings table sets the count, so `index` is a valid row
    // of that table.
    for (std::size_t i = 0; i < names.size() && i < maps.size() && i < kPages; ++i) {
        PageInfo page;
        page.index = static_cast<unsigned>(i);
        page.name = TextToUtf8(names[i]);
        for (const auto& [key, entry] : maps[i]) {
            // Such a key would have no place in the page's row of readings.
            if (key >= kMaxEntries) continue;
            page.entries.push_back({key, TextToUtf8(entry.kind), TextToUtf8(entry.title),
                                    TextToUtf8(entry.subTitle), TextToUtf8(entry.unit),
                                    DecimalsOf(entry.divisor)});
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace web
