/*
 * Shows the model's rows in a list and passes a double-clicked choice back to the model. Showing
 * the window starts the probes, and each rowsChanged refills the list through ShowRows. The
 * selection is kept as an index into the model's rows, which works because list and rows share one
 * order. Hiding the window, also after a choice, ends the showing.
 */
#include "Unit3.h"

#include <QEvent>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "RemoteModel.h"
#include "VclWidgets.h"

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TFrRoster::TFrRoster(roster::RosterModel& model, RemoteModel& remote, QWidget* parent)
    : QDialog(parent), model_(model), remote_(remote) {
    setObjectName(QStringLiteral("FrRoster"));
    setWindowTitle(QStringLiteral("Roster"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(954, 331);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LvRoster = new QTreeWidget(this);
    LvRoster->setObjectName(QStringLiteral("LvRoster"));
    LvRoster->setRootIsDecorated(false);
    LvRoster->setItemsExpandable(false);
    LvRoster->setUniformRowHeights(true);
    LvRoster->setAllColumnsShowFocus(true);
    LvRoster->setSelectionMode(QAbstractItemView::SingleSelection);
    LvRoster->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvRoster->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvRoster->setFrameShape(QFrame::NoFrame);
    // Report style with grid lines.
    LvRoster->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid);"
                       " border-bottom: 1px solid palette(mid); }"));
    LvRoster->setFont(vcl::PixelFont(QStringLiteral("Arial"), 16));
    LvRoster->setHeaderLabels(
        {QStringLiteral("JID"), QStringLiteral("Zasób"), QStringLiteral("Status")});
    LvRoster->header()->setSectionsMovable(false);
    LvRoster->setColumnWidth(0, 250);
    LvRoster->setColumnWidth(1, 400);
    LvRoster->setColumnWidth(2, 300);
    layout->addWidget(LvRoster);

    connect(LvRoster, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // A double-click anywhere in the list counts, as it acts on the
    // selected row rather than the one under the pointer.
    LvRoster->viewport()->installEventFilter(this);
    connect(&model_, &roster::RosterModel::rowsChanged, this, [this] { ShowRows(); });
    // The signal tells only of later changes, so rows the model already holds are filled in here.
    ShowRows();
}

void TFrRoster::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();  // not on restoring from minimised
}

void TFrRoster::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, as on minimising. It does not end the
    // showing, so the probe marks stay and restoring sends no new probes.
    if (!event->spontaneous()) FormClose();
}

// The event is only watched: the base class result is returned, so the list still handles the
// double-click itself.
bool TFrRoster::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LvRoster->viewport() && event->type() == QEvent::MouseButtonDblClick)
        LvRosterDblClick();
    return QDialog::eventFilter(watched, event);
}

void TFrRoster::FormShow() {
    remote_.setReceiveLight(ReceiveLight::Off);
    // This ends in rowsChanged, which runs ShowRows, so the list needs no separate fill.
    model_.beginShowing();
}

void TFrRoster::ShowRows() {
    // clear() would otherwise report a selection change in the middle of the refill; selected_ is
    // therefore reset by hand below.
    const QSignalBlocker block(LvRoster);
    LvRoster->clear();
    // After a rebuild the old index may stand for another server, so the user has to select again.
    selected_ = -1;
    const std::vector<roster::RosterRow>& rows = model_.rows();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    // Items are made in the order of rows(). Sorting the list on its own would break the link
    // between an item's index and its row.
    for (const roster::RosterRow& row : rows)
        items.append(new QTreeWidgetItem({Text(row.jid), Text(row.resource), Text(row.status)}));
    // The list takes ownership of the items here, and a later clear() deletes them.
    LvRoster->addTopLevelItems(items);
}

void TFrRoster::SelectionChanged() {
    const QList<QTreeWidgetItem*> items = LvRoster->selectedItems();
    if (items.isEmpty())
        LvRosterSelectItem(nullptr, false);
    else
        LvRosterSelectItem(items.first(), true);
}

void TFrRoster::LvRosterSelectItem(QTreeWidgetItem* item, bool selected) {
    const int index = item ? LvRoster->indexOfTopLevelItem(item) : -1;
    // A selected row is remembered only if the model has a row at that index. Deselecting clears
    // the memory when no item is given or when the item is the remembered one; another item leaves
    // it alone.
    if (selected) {
        if (index >= 0 && index < static_cast<int>(model_.rows().size())) selected_ = index;
    } else if (!item || index == selected_) {
        selected_ = -1;
    }
}

std::optional<roster::RosterRow> TFrRoster::SelectedRow() const {
    if (selected_ < 0) return std::nullopt;
    // Only the sign is tested, which relies on ShowRows resetting selected_ whenever the rows
    // change.
    return model_.rows()[static_cast<std::size_t>(selected_)];
}

void TFrRoster::LvRosterDblClick() {
    if (selected_ < 0) return;
    model_.choose(static_cast<std::size_t>(selected_));
    // Closing hides the window, and hideEvent then runs FormClose, so the showing needs no
    // separate end here.
    close();
}

void TFrRoster::FormClose() {
    model_.endShowing();
}
