// Real message boxes and the serial settings dialog.
#include "Dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

#include "SerialSettingsDialog.h"

void QtDialogs::warning(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // texts name files, ports and peers
    box.exec();
}

void QtDialogs::information(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtDialogs::error(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Wiatrownik"),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // texts name files, ports and peers
    box.exec();
}

bool QtDialogs::editSerialSettings(SerialSettings& settings) {
    SerialSettingsDialog dialog(settings);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.settings();
    return true;
}

int QtDialogs::execModal(QDialog& dialog) {
    return dialog.exec();
}

std::optional<std::string> QtDialogs::askPassword(bool& remember) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Hasło XMPP"));
    auto* layout = new QFormLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("EdPassword"));
    field->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Hasło konta XMPP:"), field);
    auto* keep = new QCheckBox(QStringLiteral("Zapamiętaj hasło"), &dialog);
    keep->setObjectName(QStringLiteral("CbRemember"));
    layout->addRow(keep);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    const bool ok = dialog.exec() == QDialog::Accepted;
    remember = ok && keep->isChecked();
    if (!ok) return std::nullopt;
    std::string password = field->text().toStdString();
    field->clear();
    return password;
}
