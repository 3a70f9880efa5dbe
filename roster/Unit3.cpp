/*
 * Builds a fixed-size dialog around one three-column list. Only the widgets are set up here: the
 * constructor adds no rows and connects no signals.
 */
#include "Unit3.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "VclWidgets.h"

TFrRoster::TFrRoster(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrRoster"));
    setWindowTitle(QStringLiteral("Roster"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(954, 331);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog is the parent and deletes the list with itself, so the pointer is valid only as
    // long as the dialog lives.
    LvRoster = new QTreeWidget(this);
    LvRoster->setObjectName(QStringLiteral("LvRoster"));
    LvRoster->setRootIsDecorated(false);
    LvRoster->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvRoster->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvRoster->setFont(vcl::PixelFont(QStringLiteral("Arial"), 16));
    LvRoster->setHeaderLabels(
        {QStringLiteral("JID"), QStringLiteral("Zasób"), QStringLiteral("Status")});
    // The three widths add up to 950 of the window's 954 pixels, so a change to one must be
    // weighed against the fixed size.
    LvRoster->setColumnWidth(0, 250);
    LvRoster->setColumnWidth(1, 400);
    LvRoster->setColumnWidth(2, 300);
    layout->addWidget(LvRoster);
}
