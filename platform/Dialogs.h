// Seam for every message box and modal dialog the program shows, so that
// widget tests can answer them without blocking on a nested event loop.
#pragma once

#include <optional>
#include <string>

#include "SerialSettings.h"

class QDialog;

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Warning box: exclamation icon, OK button, no owner window.
    virtual void warning(const std::string& caption, const std::string& text) = 0;
    // The toolkit's plain message dialog (no caption of its own).
    virtual void information(const std::string& text) = 0;
    // The application's standard message for an error no handler caught.
    virtual void error(const std::string& text) = 0;
    // The serial port settings dialog; true when closed with OK (then
    // `settings` holds the user's choice), false on Cancel.
    virtual bool editSerialSettings(SerialSettings& settings) = 0;
    // Shows a window modally and returns its result code.
    virtual int execModal(QDialog& dialog) = 0;
    // Asks for the XMPP account's password: a password field and the tick
    // box "Zapamiętaj hasło" (its answer in `remember`). Nothing when the
    // user cancels.
    virtual std::optional<std::string> askPassword(bool& remember) = 0;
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
