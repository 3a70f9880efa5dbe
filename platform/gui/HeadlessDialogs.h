// Dialogs of a copy that runs with no one in front of it (--headless):
// every message box goes to the journal and counts as answered with its
// default (and only) button, OK; dialogs that ask for input are not shown
// and count as cancelled.
#pragma once

#include "Dialogs.h"
#include "Journal.h"

class HeadlessDialogs : public Dialogs {
  public:
    explicit HeadlessDialogs(journal::Journal& journal = journal::program())
        : journal_(journal), notes_(journal) {}

    void warning(const std::string& caption, const std::string& text) override;
    void information(const std::string& text) override;
    void error(const std::string& text) override;
    bool editSerialSettings(SerialSettings& settings) override;
    int execModal(QDialog& dialog) override;
    std::optional<std::string> askPassword(bool& remember) override;

  private:
    journal::Journal& journal_;
    JournalNotifier notes_;  // the message boxes' lines
};
