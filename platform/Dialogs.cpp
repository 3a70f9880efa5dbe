// Real message boxes and the serial settings dialog.
#include "Dialogs.h"

#include <QDialog>
#include <QMessageBox>

#include "SerialSettingsDialog.h"

void QtDialogs::warning(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // texts name files, ports and peers
    // Runs a nested event loop: timers and other events are still handled before this returns, so
    // callers must expect state to change meanwhile.
    box.exec();
}

void QtDialogs::information(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok);
    // Without this Qt guesses the format, and a text that looks like HTML would be rendered as
    // markup.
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
    // Assigned only after OK, so a cancelled dialog leaves this assignment undone and the caller
    // sees false.
    settings = dialog.settings();
    return true;
}

int QtDialogs::execModal(QDialog& dialog) {
    return dialog.exec();
}
