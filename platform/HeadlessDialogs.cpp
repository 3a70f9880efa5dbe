/*
 * Stands in for the dialogs where no window can be shown: messages go to the journal, and every
 * question is answered at once as if the user had cancelled, so no caller waits for input.
 */
#include "HeadlessDialogs.h"

#include <QDialog>

namespace {

// The box's own texts are the program's Polish; the journal's words around
// them are English, so they stand in quotes.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

void HeadlessDialogs::warning(const std::string& caption, const std::string& text) {
    journal_.log(journal::Level::Warning, "warning: " + Quoted(caption) + ": " + Quoted(text));
}

void HeadlessDialogs::information(const std::string& text) {
    journal_.log("information: " + Quoted(text));
}

void HeadlessDialogs::error(const std::string& text) {
    journal_.log(journal::Level::Error, "error: " + Quoted(text));
}

// The argument is left untouched, as callers expect when the answer is false.
bool HeadlessDialogs::editSerialSettings(SerialSettings&) {
    journal_.log("port settings dialog not shown (headless): cancelled");
    return false;
}

int HeadlessDialogs::execModal(QDialog& dialog) {
    QString name = dialog.windowTitle();
    // An untitled window is named by its object name, so the journal line can still tell which one
    // was asked for.
    if (name.isEmpty()) name = dialog.objectName();
    journal_.log("window \"" + name.toStdString() + "\" not shown (headless): cancelled");
    return QDialog::Rejected;
}

std::optional<std::string> HeadlessDialogs::askPassword(bool& remember) {
    // Set even though nothing is asked, so the caller never reads a stale tick. The empty optional
    // means cancelled, which differs from an empty password.
    remember = false;
    journal_.log("password dialog not shown (headless): cancelled");
    return std::nullopt;
}
