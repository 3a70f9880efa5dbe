// Seam for every message box and modal dialog the program shows, so that
// widget tests can answer them without blocking on a nested event loop.
#pragma once

#include <optional>
#include <string>

#include "Notifier.h"
#include "SerialSettings.h"

class QDialog;

// The window's notifier: its messages are message boxes; it also shows the
// program's modal dialogs.
class Dialogs : public Notifier {
  public:
    // The serial port settings dialog; true when closed with OK (then
    // `settings` holds the user's choice), false on Cancel.
    virtual bool editSerialSettings(SerialSettings& settings) = 0;
    // Shows a window modally and returns its result code.
    virtual int execModal(QDialog& dialog) = 0;
};

// Real message boxes and dialogs.
class QtDialogs : public Dialogs {
  public:
    void warning(const std::string& caption, const std::string& text) override;
    void information(const std::string& text) override;
    void error(const std::string& text) override;
    bool editSerialSettings(SerialSettings& settings) override;
    int execModal(QDialog& dialog) override;
    std::optional<std::string> askPassword(bool& remember) override;
};
