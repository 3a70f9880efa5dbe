/*
 * Pairs a list ordered by use with a hash index of iterators into it. List nodes never move in
 * memory, so reordering and dropping entries leaves the other iterators valid.
 */
#include "ChartCache.h"

namespace chartservice {

const QByteArray* ChartCache::find(const std::string& path) {
    const auto it = index_.find(path);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->response;
}

void ChartCache::put(const std::string& path, QByteArray response) {
    if (maxEntries_ == 0 || response.size() > maxBytes_) return;
    if (const auto it = index_.find(path); it != index_.end()) {
        // The old answer's size comes off first, so a replaced path is counted once.
        bytes_ -= it->second->response.size();
        order_.erase(it->second);
        index_.erase(it);
    }
    bytes_ += response.size();
    order_.push_front({path, std::move(response)});
    index_.emplace(path, order_.begin());
    while (index_.size() > maxEntries_ || bytes_ > maxBytes_) dropOldest();
}

void ChartCache::dropOldest() {
    // Refers into the last node, so the node is popped only after its size and path have been
    // used.
    const Entry& oldest = order_.back();
    bytes_ -= oldest.response.size();
    index_.erase(oldest.path);
    order_.pop_back();
}

}  // namespace chartservice
