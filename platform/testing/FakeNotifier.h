// Notifier double: records every message and answers the password
// question as told.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Notifier.h"

class FakeNotifier : public Notifier {
  public:
    struct Note {
        std::string kind;  // "warning", "information" or "error"
        std::string caption;
        std::string text;
    };

    void warning(const std::string& caption, const std::string& text) override {
        notes.push_back({"warning", caption, text});
    }
    void information(const std::string& text) override {
        notes.push_back({"information", "", text});
    }
    void error(const std::string& text) override { notes.push_back({"error", "", text}); }
    std::optional<std::string> askPassword(bool& remember) override {
        ++passwordQuestions;
        remember = false;
        return passwordAnswer;
    }

    std::vector<Note> notes;
    int passwordQuestions = 0;
    std::optional<std::string> passwordAnswer;  // nothing: cancelled
};
