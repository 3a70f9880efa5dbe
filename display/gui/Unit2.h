// The data-maps dialog: edits the directory the data-map files are read from
// and, once saved, asks for the maps to be read again from there.
#pragma once

#include <QDialog>
#include <functional>

#include "Dialogs.h"

class QLabel;
class QLineEdit;
class QToolButton;

class TFmDataMaps : public QDialog {
    Q_OBJECT
  public:
    TFmDataMaps(Dialogs& dialogs, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* EdDataMapsPath;
    QToolButton* SBtnSave;
    QToolButton* SBtnCancel;  // closes without saving

    void FormShow();
    void SBtnSaveClick();

    // Called after the directory was stored (the window has the service
    // read the maps again).
    std::function<void()> onSaved;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    Dialogs& dialogs_;
};
