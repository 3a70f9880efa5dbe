// What the program's logic says to the person in front of it: a warning,
// a notice, an error no handler caught, and the one question it asks (the
// account password). The window shows them as message boxes (Dialogs);
// a copy without a window writes them to the journal (JournalNotifier).
#pragma once

#include <optional>
#include <string>

namespace journal {
class Journal;
}

class Notifier {
  public:
    virtual ~Notifier() = default;

    // Warning box: exclamation icon, OK button, no owner window.
    virtual void warning(const std::string& caption, const std::string& text) = 0;
    // The toolkit's plain message dialog (no caption of its own).
    virtual void information(const std::string& text) = 0;
    // The application's standard message for an error no handler caught.
    virtual void error(const std::string& text) = 0;
    // Asks for the XMPP account's password: a password field and the tick
    // box "Zapamiętaj hasło" (its answer in `remember`). Nothing when the
    // user cancels.
    virtual std::optional<std::string> askPassword(bool& remember) = 0;
};

// A copy with no one in front of it: every message goes to the journal and
// counts as answered with its default (and only) button, OK; the password
// question is not asked and counts as cancelled.
class JournalNotifier : public Notifier {
  public:
    explicit JournalNotifier(journal::Journal& journal);
    JournalNotifier();

    void warning(const std::string& caption, const std::string& text) override;
    void information(const std::string& text) override;
    void error(const std::string& text) override;
    std::optional<std::string> askPassword(bool& remember) override;

  protected:
    journal::Journal& journal_;
};
