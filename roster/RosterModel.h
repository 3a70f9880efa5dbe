// The roster as the client role sees it, without any widget: the server
// copies listed, the probes that make every contact of a showing answer
// once, and the rule for which server is chosen (by hand from the list,
// named by --remote, the first listed with --remote auto, and the one that
// went away chosen again when it is back). The chosen JID itself lives in
// the service's remote model; this model says what it should become.
#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RosterRows.h"

namespace roster {

// What a roster change does to the chosen server.
struct ChoiceChange {
    std::string gone;  // the chosen server sent "unavailable": it is forgotten
    std::string back;  // the server that went away is listed again: choose it
};

class RosterModel : public QObject {
    Q_OBJECT
  public:
    // Sends one chat body to a bare JID (the engine drops it while not
    // signed in).
    using SendFunction = std::function<void(const std::string& to, const std::string& body)>;

    // `roster` (the engine's) outlives the model.
    RosterModel(const RosterMap& roster, SendFunction send, QObject* parent = nullptr);

    // The server to poll as --remote names it: "" leaves it to the user,
    // "auto" takes the first server listed, anything else is a full JID.
    void setChoice(const std::string& choice) { choice_ = choice; }
    const std::string& choice() const { return choice_; }

    // The rows as listed since the last change or showing.
    const std::vector<RosterRow>& rows() const { return rows_; }
    // The first server the list would show now.
    std::optional<RosterRow> firstServer() const;

    // A showing begins: every contact not yet probed is probed, and the
    // list is rebuilt. It ends: the next showing probes every contact again.
    void beginShowing();
    void endShowing();
    const ProbeMarks& probes() const { return probes_; }

    // The roster or a presence in it changed: the list is rebuilt, and for
    // the client role (`clientRole`) with `chosen` the chosen server's full
    // JID (may be empty), what becomes of the choice.
    ChoiceChange rosterChanged(const std::string& chosen, bool clientRole);
    // The server --remote fixes, to take at sign-in while none is chosen.
    std::optional<std::string> fixedChoice(const std::string& chosen) const;
    // With --remote auto and none chosen: the first server listed.
    std::optional<RosterRow> automaticChoice(const std::string& chosen, bool clientRole) const;
    // The link ended: a server that went away is no longer waited for.
    void forgetLost() { lost_.clear(); }
    const std::string& lost() const { return lost_; }

    // The user picked row `index` of rows(): serverChosen says which.
    void choose(std::size_t index);

  Q_SIGNALS:
    void rowsChanged();
    void serverChosen(const std::string& fullJid);

  private:
    void rebuild();

    const RosterMap& roster_;
    SendFunction send_;
    ProbeMarks probes_;
    std::vector<RosterRow> rows_;
    std::string choice_;
    std::string lost_;  // the chosen server that went away
};

}  // namespace roster
