// The chart service's memory of answers it drew: whole responses by
// request path, the least recently used dropped first, bounded in entries
// and in bytes. A chart is a pure function of its path, so an entry never
// goes stale.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace chartservice {

class ChartCache {
  public:
    ChartCache(std::size_t maxEntries, qsizetype maxBytes)
        : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

    // The answer kept for `path`, now the most recently used; null if none.
    const QByteArray* find(const std::string& path);
    // Keeps `response` for `path`; one larger than the byte bound is not kept.
    void put(const std::string& path, QByteArray response);

    std::size_t entries() const { return index_.size(); }
    qsizetype bytes() const { return bytes_; }

  private:
    struct Entry {
        std::string path;
        QByteArray response;
    };
    void dropOldest();

    std::size_t maxEntries_;
    qsizetype maxBytes_;
    qsizetype bytes_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace chartservice
