// The roster window: the list of server copies a client can pick from.
// It owns no engine: it reads the roster it is given, sends its probes
// through a function and reads and sets the remote model's chosen server.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RosterRows.h"

class QTreeWidget;
class QTreeWidgetItem;
class RemoteModel;

class TFrRoster : public QDialog {
    Q_OBJECT
  public:
    // Sends one chat message body to a JID (the engine drops it while not
    // signed in).
    using SendFunction = std::function<void(const std::string& to, const std::string& body)>;

    // `roster` (the engine's) and `remote` must outlive the window.
    TFrRoster(const roster::RosterMap& roster, SendFunction send, RemoteModel& remote,
              QWidget* parent = nullptr);

    QTreeWidget* LvRoster = nullptr;

    // Window shown: puts out the receiving light, probes every contact not yet probed,
    // refreshes the list. Runs from the show event.
    void FormShow();
    // Rebuilds the list from the roster and forgets a chosen server that
    // has gone offline. Call it on every presence, shown or not.
    void RefreshRoster();
    // The list's selection changed: remembers the row (none when
    // `selected` is false).
    void LvRosterSelectItem(QTreeWidgetItem* item, bool selected);
    // Makes the selected row's server the remote party and closes; does
    // nothing with no row selected.
    void LvRosterDblClick();
    // Window closed: the next showing probes every contact again. Runs from
    // the hide event.
    void FormClose();

    // The first server the list would show, for picking one unattended.
    std::optional<roster::RosterRow> FirstServer() const;
    // The rows as listed now, and the remembered selection.
    const std::vector<roster::RosterRow>& Rows() const { return rows_; }
    std::optional<roster::RosterRow> SelectedRow() const;
    const roster::ProbeMarks& Probes() const { return probes_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SelectionChanged();

    const roster::RosterMap& roster_;
    SendFunction send_;
    RemoteModel& remote_;
    roster::ProbeMarks probes_;
    std::vector<roster::RosterRow> rows_;
    int selected_ = -1;  // index into rows_, -1 for none
};
