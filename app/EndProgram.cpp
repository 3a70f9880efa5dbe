// EndProgram (declared in QuitSignals.h) needs the widgets, so it lives
// apart from the signal handling that the station program shares.
#include <QApplication>
#include <QDialog>

#include "QuitSignals.h"

void EndProgram(QWidget& mainWindow) {
    // A bound on the loop: a window that refuses to close is hidden.
    for (int i = 0; i < 32; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
        if (modal->isVisible()) modal->hide();
    }
    mainWindow.close();
    QCoreApplication::quit();
}
