// SIGTERM closes the main window on the event loop, which stores the port
// settings as any close does.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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
        form.close();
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
