/*
 * Keeps the listed rows and works out what a roster change means for the chosen server. The caller
 * passes in the current choice and applies the result itself; between calls the model remembers
 * just the server that went away, in lost_, until it is listed again or forgotten.
 */
#include "RosterModel.h"

namespace roster {

RosterModel::RosterModel(const RosterMap& roster, SendFunction send, QObject* parent)
    : QObject(parent), roster_(roster), send_(std::move(send)) {}

std::optional<RosterRow> RosterModel::firstServer() const {
    return FirstServerRow(roster_);
}

void RosterModel::beginShowing() {
    // The due list is taken first: a send that reaches the network cannot
    // disturb the walk over the roster.
    for (const std::string& jid : probes_.TakeUnprobed(roster_)) send_(jid, kProbeBody);
    rebuild();
}

void RosterModel::endShowing() {
    probes_.Clear();
}

void RosterModel::rebuild() {
    // With an empty JID no presence can match, since a joined one holds at least the slash, so
    // only the rows matter.
    rows_ = BuildRosterRows(roster_, {}).rows;
    Q_EMIT rowsChanged();
}

ChoiceChange RosterModel::rosterChanged(const std::string& chosen, bool clientRole) {
    ChoiceChange change;
    const RosterRows built = BuildRosterRows(roster_, chosen);
    rows_ = built.rows;
    if (!chosen.empty() && built.chosenServerGone) {
        change.gone = chosen;
        lost_ = chosen;
    } else if (clientRole && chosen.empty() && !lost_.empty()) {
        // Reached only while nothing is chosen, so a server picked meanwhile is not replaced.
        // Clearing lost_ makes the return be reported once.
        for (const RosterRow& row : rows_) {
            if (row.fullJid() != lost_) continue;
            change.back = lost_;
            lost_.clear();
            break;
        }
    }
    Q_EMIT rowsChanged();
    return change;
}

std::optional<std::string> RosterModel::fixedChoice(const std::string& chosen) const {
    if (choice_.empty() || choice_ == "auto" || !chosen.empty()) return std::nullopt;
    return choice_;
}

std::optional<RosterRow> RosterModel::automaticChoice(const std::string& chosen,
                                                      bool clientRole) const {
    if (choice_ != "auto" || !clientRole || !chosen.empty()) return std::nullopt;
    // Looks at the roster itself rather than rows_, so the answer does not depend on an earlier
    // rebuild.
    return firstServer();
}

void RosterModel::choose(std::size_t index) {
    if (index >= rows_.size()) return;
    Q_EMIT serverChosen(rows_[index].fullJid());
}

}  // namespace roster
