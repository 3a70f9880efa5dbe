// The status strip's message line: a port that fails to open before the
// window is made (as with --connect serial) is named there in full, on a
// line no other widget of the strip covers; a message too long for the line
// is elided, its whole text in the tooltip. The port's message box names the
// same reason as the journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QTest>
#include <fstream>

#include "FakeDialogs.h"
#include "JournalCapture.h"
#include "PosixComPort.h"
#include "StatusLine.h"
#include "TempWorkDir.h"
#include "Unit1.h"

namespace {

// These tests drive the form and its message label as real widgets and read back what they show.
// Each port test writes a configport.ini, builds the program objects, port and dialogs, hands them
// to the form (directly or through a service) and then compares the message, the boxes and the
// journal. The ini path is relative, so the temporary working directory has to be constructed
// before WritePort runs. The elision test needs only a bare label in an owner widget.
const std::string kMissing = "/dev/ttyWiatrownikMissing0";

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before anything reads it.
void WritePort(const std::string& port) {
    std::ofstream("configport.ini") << "[Serial]\nPort=" << port << "\nBaudRate=9600\n";
}

}  // namespace

TEST(StatusStrip, FailedOpenBeforeTheWindowIsShownWholeOnItsOwnLine) {
    TempWorkDir dir;
    WritePort(kMissing);
    ProgramObjects program;
    PosixComPort serial;
    FakeDialogs dialogs;
    StationService service(program, serial, dialogs);
    // main()'s order for --connect serial: unattended, opened, then the window.
    service.setUnattended(true);
    // The open fails here while no form exists, so the reason has to be kept until the form is
    // constructed and can show it.
    service.openSerial();
    TForm1 form(service, dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 10000));

    const StatusLine* line = form.LbStatus;
    ASSERT_NE(line, nullptr);
    for (const FakeDialogs::Box& box : dialogs.boxes)
        EXPECT_NE(box.caption, "Błąd portu szeregowego") << "unattended: no port box";
    const std::string message = line->message().toStdString();
    EXPECT_NE(message.find(kMissing), std::string::npos) << message;
    EXPECT_NE(message.find("nie istnieje"), std::string::npos) << message;
    // text() is what the label draws and message() what it was given; they differ once the message
    // is elided.
    EXPECT_EQ(line->text(), line->message()) << "it fits: nothing is cut";
    EXPECT_EQ(line->toolTip(), line->message());
    EXPECT_TRUE(form.PlStatus->caption().isEmpty()) << "nothing drawn behind the widgets";

    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(form.PlStatus->rect().contains(line->geometry())) << "inside the strip";
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
    EXPECT_LE(line->fontMetrics().height(), line->contentsRect().height());
    // Direct children only: geometry() is relative to the parent, so a deeper widget's rectangle
    // could not be compared with the line's. Hidden ones cover nothing.
    for (const QWidget* other : form.PlStatus->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == line || !other->isVisible()) continue;
        EXPECT_FALSE(other->geometry().intersects(line->geometry()))
            << other->objectName().toStdString() << " covers the message";
    }
}

TEST(StatusStrip, LongMessageIsElidedWithTheWholeTextAsTooltip) {
    QWidget owner;
    StatusLine line(&owner);
    line.setGeometry(0, 0, 200, 20);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));

    const QString text = QStringLiteral(
        "Brak uprawnień do portu /dev/ttyUSB0: dodaj użytkownika "
        "do grupy dialout i zaloguj się ponownie <b>x</b>");
    line.setMessage(text);
    EXPECT_EQ(line.message(), text);
    EXPECT_NE(line.text(), text);
    EXPECT_TRUE(line.text().endsWith(QChar(0x2026))) << line.text().toStdString();
    EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), line.contentsRect().width());
    // A phrase without markup is looked for, so the test does not fix the form in which the <b>
    // tags reach the tooltip.
    EXPECT_TRUE(line.toolTip().contains(QStringLiteral("zaloguj się ponownie")));

    // Wider again: the whole text when it fits; empty clears the line.
    line.resize(2000, 20);
    // No setMessage() comes between, so the resize alone must work out the text again from the
    // kept message.
    EXPECT_EQ(line.text(), text);
    line.setMessage({});
    EXPECT_TRUE(line.text().isEmpty());
    EXPECT_TRUE(line.toolTip().isEmpty());
}

TEST(StatusStrip, PortBoxNamesTheJournalsReason) {
    struct Case {
        const char* name;
        bool lockedByAnother;
        const char* journalReason;  // as the journal line says it
        const char* stripReason;
    };
    const Case cases[] = {
        {"missing", false, "No such file or directory", "nie istnieje"},
        {"busy", true, "used by another program", "używany przez inny program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        std::string port = kMissing;
        // Stays -1 when the case holds no lock, which is what the close below tests.
        int holder = -1;
        if (c.lockedByAnother) {
            port = dir.file("line");
            std::ofstream(port) << "";
            holder = ::open(port.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            // A flock lock belongs to the open file description, so the port's own open() of this
            // path conflicts with it even inside one process. LOCK_NB makes a failure show at once
            // instead of hanging the test.
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        WritePort(port);
        JournalCapture journal;
        ProgramObjects program;
        PosixComPort serial;
        FakeDialogs dialogs;
        TForm1 form(program, serial, dialogs);
        form.SerialModeClick();
        // Released only after the click, which has to meet the lock, and before the first ASSERT
        // below, whose early return would skip the close.
        if (holder >= 0) ::close(holder);

        // Exactly one box, which also makes boxes[0] below valid.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const std::string& box = dialogs.boxes[0].text;
        EXPECT_NE(box.find("Wybrany port jest nieprawidłowy lub zajęty."), std::string::npos);
        EXPECT_NE(box.find(c.journalReason), std::string::npos) << box;
        EXPECT_NE(box.find(c.stripReason), std::string::npos) << box;
        EXPECT_TRUE(journal.contains(c.journalReason)) << "the journal names the same reason";
        EXPECT_TRUE(form.LbStatus->message().contains(QString::fromUtf8(c.stripReason)));
    }
}
