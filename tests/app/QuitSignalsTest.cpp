// SIGTERM closes the main window on the event loop, which stores the port
// settings as any close does.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "IniFile.h"
#include "QuitSignals.h"
#include "TempWorkDir.h"
#include "Unit1.h"

TEST(QuitSignals, TerminationClosesTheWindowAndStoresThePortSettings) {
    TempWorkDir dir;
    ProgramObjects program;
    FakeComPort serial;
    serial.settings().port = "ttyUSB3";
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    form.show();
    int quits = 0;
    QuitOnSignals([&] {
        ++quits;
        EndProgram(form);
    });
    ASSERT_EQ(::raise(SIGTERM), 0);
    QElapsedTimer waited;
    waited.start();
    while (quits == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(IniFile(ConfigPortPath()).readString("Serial", "Port", ""), "ttyUSB3");
}

// A message box open (a port error, no data maps at start) runs its own
// event loop; the signal still ends the program: the box goes first, then
// the window with its settings.
TEST(QuitSignals, TerminationWithAMessageBoxOpenClosesBothAndStoresTheSettings) {
    TempWorkDir dir;
    ProgramObjects program;
    FakeComPort serial;
    serial.settings().port = "ttyUSB5";
    FakeDialogs fakes;
    TForm1 form(program, serial, fakes);
    form.show();
    QuitOnSignals([&] { EndProgram(form); });
    bool boxSeen = false;
    // Once the box is up, the signal arrives.
    QTimer raiser;
    QObject::connect(&raiser, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() && !boxSeen) {
            boxSeen = true;
            ::raise(SIGTERM);
        }
    });
    raiser.start(10);
    // Should the signal not close it, the test ends the box itself and fails.
    bool rescued = false;
    QTimer::singleShot(15000, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            rescued = true;
            m->close();
        }
    });
    QtDialogs real;
    real.warning("Błąd portu szeregowego", "Wysyłanie danych zakończone niepowodzeniem!");
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(rescued) << "the message box outlived the signal";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(IniFile(ConfigPortPath()).readString("Serial", "Port", ""), "ttyUSB5");
}
