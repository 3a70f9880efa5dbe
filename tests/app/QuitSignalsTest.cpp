// SIGTERM closes the main window on the event loop, which stores the port
// settings as any close does; a stop that hangs, or a second signal during
// it, ends the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "IniFile.h"
#include "JournalCapture.h"
#include "ProgramStop.h"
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

// Closed by the user with the port's settings unwritable: the close ends
// (no error escapes it), the journal names the file and the reason, and
// the user, who may not read the journal, gets one box.
TEST(QuitSignals, ClosingWithUnwritableSettingsSaysSoOnceAndCloses) {
    TempWorkDir dir;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("configport.ini.tmp")));
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    form.show();
    JournalCapture journal;
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(journal.contains("nie zapisano ustawień portu w pliku " + ConfigPortPath() + ": " +
                                 ConfigPortPath() + ".tmp: Is a directory"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Nie zapisano ustawień portu w pliku " + ConfigPortPath() +
                                         " (szczegóły w dzienniku)");
}

// A stop whose step never returns (a box that opens its own event loop and
// is never answered, or a call that blocks the thread) ends at the program's
// deadline, or at once on a second signal. Each runs in a child process, which the forced end takes
// down; a child that outlives 30 s ends with status 5 and fails the test.
TEST(QuitSignalsDeathTest, AStopThatHangsEndsAtTheDeadlineOrTheNextSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        bool secondSignal;
        bool blocks;  // the step never returns to any event loop
        const char* line;
    };
    const Case cases[] = {
        {false, false, "zatrzymanie nie sko.* 2 s: program ko.* od razu \\(status 1\\)"},
        {true, false, "kolejny sygna.* w trakcie zatrzymania: program ko.* od razu"},
        {false, true, "zatrzymanie zablokowane d.* 2 s: program ko.* od razu \\(status 1\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EXIT(
            {
                ProgramStop stop([&c] {
                    if (c.secondSignal) ::raise(SIGTERM);
                    if (c.blocks) {
                        // A history write waiting out a locked database.
                        ::sleep(30);
                        std::_Exit(5);
                    }
                    QEventLoop box;
                    box.exec();
                });
                QuitOnSignals([&stop] { stop.requested(); });
                QTimer::singleShot(30000, [] { std::_Exit(5); });
                ::raise(SIGTERM);
                QEventLoop loop;
                loop.exec();
            },
            testing::ExitedWithCode(1), c.line);
    }
}
