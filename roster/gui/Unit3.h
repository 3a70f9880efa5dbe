// The roster window: a view of the roster model (the list of server
// copies a client can pick from). Showing it begins a showing of the model
// (its probes), a double-click picks the selected row there; the receiving
// light is the remote model's.
#pragma once

#include <QDialog>
#include <optional>

#include "RosterModel.h"

class QTreeWidget;
class QTreeWidgetItem;
class RemoteModel;

class TFrRoster : public QDialog {
    Q_OBJECT
  public:
    // `model` and `remote` must outlive the window.
    TFrRoster(roster::RosterModel& model, RemoteModel& remote, QWidget* parent = nullptr);

    QTreeWidget* LvRoster = nullptr;

    // Window shown: puts out the receiving light and begins a showing of
    // the model. Runs from the show event.
    void FormShow();
    // The list's selection changed: remembers the row (none when
    // `selected` is false).
    void LvRosterSelectItem(QTreeWidgetItem* item, bool selected);
    // Picks the selected row's server in the model and closes; does
    // nothing with no row selected.
    void LvRosterDblClick();
    // Window closed: the model's showing ends. Runs from the hide event.
    void FormClose();

    // The remembered selection.
    std::optional<roster::RosterRow> SelectedRow() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SelectionChanged();
    // Lists the model's rows; the selection is dropped.
    void ShowRows();

    roster::RosterModel& model_;
    RemoteModel& remote_;
    int selected_ = -1;  // index into the model's rows, -1 for none
};
