#include "Journal.h"
#include "Notifier.h"

JournalNotifier::JournalNotifier(journal::Journal& journal) : journal_(journal) {}

JournalNotifier::JournalNotifier() : journal_(journal::program()) {}

void JournalNotifier::warning(const std::string& caption, const std::string& text) {
    journal_.log("warning: " + caption + ": " + text);
}

void JournalNotifier::information(const std::string& text) {
    journal_.log("information: " + text);
}

void JournalNotifier::error(const std::string& text) {
    journal_.log("error: " + text);
}

std::optional<std::string> JournalNotifier::askPassword(bool& remember) {
    remember = false;
    journal_.log("password dialog not shown (headless): cancelled");
    return std::nullopt;
}
