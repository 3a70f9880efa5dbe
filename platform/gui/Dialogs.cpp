// Real message boxes and the serial settings dialog.
#include "Dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "PasswordDialog.h"
#include "SerialSettingsDialog.h"

// exec() runs a nested event loop, so the caller waits here until the box is closed, while timers
// and other events still run.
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

// The dialog edits its own copy, so on Cancel the caller's settings stay untouched.
bool QtDialogs::editSerialSettings(SerialSettings& settings) {
    SerialSettingsDialog dialog(settings);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.settings();
    return true;
}

int QtDialogs::execModal(QDialog& dialog) {
    return dialog.exec();
}

// An empty password confirmed with OK comes back as an empty string, which differs from the
// nullopt of Cancel. `remember` is written either way, and a tick followed by Cancel counts as
// false.
std::optional<std::string> QtDialogs::askPassword(bool& remember) {
    PasswordDialog dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    remember = ok && dialog.CbRemember->isChecked();
    if (!ok) return std::nullopt;
    // Copied out first, because the next step empties the field.
    std::string password = dialog.EdPassword->text().toStdString();
    dialog.EdPassword->clear();
    return password;
}
