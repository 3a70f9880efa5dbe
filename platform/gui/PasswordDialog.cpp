/*
 * Builds the password form and ties its OK and Cancel buttons to the dialog's result; the caller
 * reads the field and the tick box once exec() has returned.
 */
#include "PasswordDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "PolishUi.h"

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QStringLiteral("Hasło XMPP"));
    auto* layout = new QFormLayout(this);
    // The dialog is the parent of its widgets and deletes them, so these pointers must not outlive
    // it.
    EdPassword = new QLineEdit(this);
    EdPassword->setObjectName(QStringLiteral("EdPassword"));
    EdPassword->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Hasło konta XMPP:"), EdPassword);
    CbRemember = new QCheckBox(QStringLiteral("Zapamiętaj hasło"), this);
    CbRemember->setObjectName(QStringLiteral("CbRemember"));
    layout->addRow(CbRemember);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    PolishButtons(*Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(Buttons);
}
