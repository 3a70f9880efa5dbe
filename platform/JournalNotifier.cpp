#include "Journal.h"
#include "Notifier.h"

namespace {

// The box's own texts are the program's Polish; the journal's words around
// them are English, so they stand in quotes.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

JournalNotifier::JournalNotifier(journal::Journal& journal) : journal_(journal) {}

JournalNotifier::JournalNotifier() : journal_(journal::program()) {}

void JournalNotifier::warning(const std::string& caption, const std::string& text) {
    journal_.log(journal::Level::Warning, "warning: " + Quoted(caption) + ": " + Quoted(text));
}

void JournalNotifier::information(const std::string& text) {
    journal_.log("information: " + Quoted(text));
}

void JournalNotifier::error(const std::string& text) {
    journal_.log(journal::Level::Error, "error: " + Quoted(text));
}

std::optional<std::string> JournalNotifier::askPassword(bool& remember) {
    remember = false;
    journal_.log("password dialog not shown (headless): cancelled");
    return std::nullopt;
}
