// The password dialog: the XMPP account's password (never shown) and the
// tick box that keeps it in its protected form.
#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

class PasswordDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    QLineEdit* EdPassword = nullptr;
    QCheckBox* CbRemember = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};
