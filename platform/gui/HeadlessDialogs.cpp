/*
 * Answers the dialog calls without opening a window: message boxes and the password question go to
 * the notifier, while the other dialogs are logged and reported as cancelled.
 */
#include "HeadlessDialogs.h"

#include <QDialog>

void HeadlessDialogs::warning(const std::string& caption, const std::string& text) {
    notes_.warning(caption, text);
}

void HeadlessDialogs::information(const std::string& text) {
    notes_.information(text);
}

void HeadlessDialogs::error(const std::string& text) {
    notes_.error(text);
}

// The settings argument is left as it was, as on Cancel.
bool HeadlessDialogs::editSerialSettings(SerialSettings&) {
    journal_.log("port settings dialog not shown (headless): cancelled");
    return false;
}

int HeadlessDialogs::execModal(QDialog& dialog) {
    QString name = dialog.windowTitle();
    // Untitled windows are logged by object name.
    if (name.isEmpty()) name = dialog.objectName();
    journal_.log("window \"" + name.toStdString() + "\" not shown (headless): cancelled");
    return QDialog::Rejected;
}

std::optional<std::string> HeadlessDialogs::askPassword(bool& remember) {
    return notes_.askPassword(remember);
}
