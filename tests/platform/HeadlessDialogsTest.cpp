// The dialogs of a copy with no one in front of it: every box a journal
// line, every dialog that asks for input cancelled.
#include <gtest/gtest.h>

#include <QDialog>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "HeadlessDialogs.h"
#include "Journal.h"
#include "JournalCapture.h"

// The dialogs write to the journal, the capture collects its lines, and the loop at the end
// rebuilds each line with its stamp. That works because the clock is not advanced in between, so
// clock.now() still gives the time of logging.
TEST(HeadlessDialogs, BoxesGoToTheJournalAndInputDialogsAreCancelled) {
    FakeClock clock;
    journal::Journal j(clock);
    j.setStderr(false);
    JournalCapture capture(j);
    HeadlessDialogs dialogs(j);

    dialogs.warning("Błąd portu", "Otwarcie portu zakończone niepowodzeniem!");
    dialogs.information("Zapisano");
    dialogs.error("bad_alloc");
    SerialSettings settings;
    settings.port = "ttyUSB1";
    // False means cancelled. The settings go in by reference, so the port is compared afterwards
    // to show that a cancelled dialog leaves them alone.
    EXPECT_FALSE(dialogs.editSerialSettings(settings));
    EXPECT_EQ(settings.port, "ttyUSB1");
    QDialog window;
    window.setWindowTitle(QStringLiteral("Hasło"));
    EXPECT_EQ(dialogs.execModal(window), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());

    const std::vector<std::string> expected = {
        "warning: \"Błąd portu\": \"Otwarcie portu zakończone niepowodzeniem!\"",
        "information: \"Zapisano\"",
        "error: \"bad_alloc\"",
        "port settings dialog not shown (headless): cancelled",
        "window \"Hasło\" not shown (headless): cancelled",
    };
    // ASSERT stops the test on a wrong count, before the loop can index past the captured lines.
    ASSERT_EQ(capture.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(capture.lines[i], journal::Journal::line(clock.now(), expected[i]));
}
