// Takes every event the engine posted after each unit, as the main window
// does, so a test sees all of them in order of arrival.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "XMPP.h"

// The callback keeps this pointer, so the log must stay where it was made for as long as the
// engine runs units.
struct EventLog {
    explicit EventLog(XMPP& engine) : x(engine) {
        x.OnUnit([this] { TakeAll(); });
    }
    void TakeAll() {
        while (!x.events.empty()) {
            auto it = x.events.begin();
            // Copied before the erase, which ends the life of the entry.
            entries.emplace_back(it->first, it->second);
            x.events.erase(it);
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.first);
        return names;
    }
    // The pointer leads into entries and may dangle once another event is added; null means no
    // such event came.
    const TPL* First(const std::string& name) const {
        for (const auto& e : entries)
            if (e.first == name) return &e.second;
        return nullptr;
    }

    XMPP& x;
    std::vector<std::pair<std::string, TPL>> entries;
};

// An unknown name gives a marker and not an empty text, so a misspelt field cannot pass for an
// empty one.
inline std::string Field(const TPL& t, const std::string& name) {
    if (name == "id") return t.id;
    if (name == "type") return t.type;
    if (name == "show") return t.show;
    if (name == "from") return t.from;
    if (name == "xmlns") return t.xmlns;
    if (name == "queryNs") return t.queryNs;
    if (name == "status") return t.status;
    if (name == "subject") return t.subject;
    if (name == "body") return t.body;
    return "<no such field " + name + ">";
}
