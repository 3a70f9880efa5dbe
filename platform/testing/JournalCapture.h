// Journal test sink: collects the lines of a journal (by default the
// program-wide one) while it lives.
#pragma once

#include <string>
#include <vector>

#include "Journal.h"

class JournalCapture {
  public:
    explicit JournalCapture(journal::Journal& journal = journal::program()) : journal_(journal) {
        id_ = journal_.addSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~JournalCapture() { journal_.removeSink(id_); }
    JournalCapture(const JournalCapture&) = delete;
    JournalCapture& operator=(const JournalCapture&) = delete;

    // True when a line holds `text`.
    bool contains(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> lines;

  private:
    journal::Journal& journal_;
    int id_ = 0;
};
