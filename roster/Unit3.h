// The roster window: the list of server copies a client can pick from.
#pragma once

#include <QDialog>

class QTreeWidget;

class TFrRoster : public QDialog {
    Q_OBJECT
  public:
    explicit TFrRoster(QWidget* parent = nullptr);

    QTreeWidget* LvRoster;
};
