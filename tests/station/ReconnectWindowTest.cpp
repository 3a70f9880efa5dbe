// The main window on a real port in unattended use: the station simulator
// behind a fixed link path is ended while polling and started again on the
// same path; the port opens again by itself. Interactive use and
// ReconnectSeconds=0 leave the failed port to the user.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <fstream>
#include <optional>

#include "FakeDialogs.h"
#include "JournalCapture.h"
#include "Monitor.h"
#include "PosixComPort.h"
#include "StationSim.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "WaitUntil.h"

namespace {

const char* const kMap =
    "Pogoda\n"
    "0;temp;Temperatura;na zewnatrz;;C;10;-400\n"
    "2;humi;Wilgotnosc;;;%;10;0\n";

std::size_t Count(const JournalCapture& c, const std::string& text) {
    std::size_t n = 0;
    for (const auto& l : c.lines) n += l.find(text) != std::string::npos;
    return n;
}

// Holds the simulator's link path fixed while the simulator comes and goes, so the port named in
// configport.ini stays the same across an outage.
class Unattended {
  public:
    // `reconnect` is the INI value of ReconnectSeconds ("" for none).
    Unattended(bool unattended, const std::string& reconnect) {
        link = dir.file("station");
        std::filesystem::create_directory("maps");
        std::ofstream("maps/1_Pogoda.txt") << kMap;
        std::ofstream("configport.ini") << "[Serial]\nPort=" << link << "\nBaudRate=9600\n";
        // Closed by hand below, so the text is on disk before the window is built. The two streams
        // above are temporaries, closed at the end of their statements.
        std::ofstream config("Konfiguracja.ini");
        config << "[Main]\nHC12=0\n";
        if (!reconnect.empty()) config << "ReconnectSeconds=" << reconnect << "\n";
        config.close();
        startSim();
        form = std::make_unique<TForm1>(program, port, dialogs);
        // Set before FormActivate and before any port is opened, so the mode is already in force
        // for the first fault.
        form->service().setUnattended(unattended);
        form->FormActivate();
    }
    ~Unattended() {
        // The window goes first, while the simulator, the port and the dialogs it works with still
        // exist.
        form.reset();
        sim.reset();
    }

    void startSim() {
        // emplace destroys a simulator still held before it starts the next, so two never share
        // the link path. The StationSim constructor waits for the first output line, so path() can
        // be checked right after.
        sim.emplace(QStringList{QStringLiteral("--link"), QString::fromStdString(link)});
    }
    // Ends the simulator: its pseudo-terminal goes, as an unplugged adapter.
    void unplug() { sim.reset(); }
    // A missing label and an empty one both count as no value, so this can be polled before the
    // gauges are built.
    bool valueShown() const {
        const QLabel* label = form->monitors[0].gauges[0].valueLabel;
        return label && !label->text().isEmpty();
    }

    TempWorkDir dir;
    std::string link;
    std::optional<StationSim> sim;
    PosixComPort port;
    FakeDialogs dialogs;
    ProgramObjects program;
    std::unique_ptr<TForm1> form;
};

// Follows one outage from start to end: polling, fault, failed tries, return, and a close by hand.
// The journal must show one line for each change of state and none for the failed tries between
// them.
TEST(Reconnect, AnUnpluggedStationIsPolledAgainOnceItIsBack) {
    JournalCapture journal;
    Unattended u(true, "1");
    ASSERT_FALSE(u.sim->path().empty());
    u.form->SerialModeClick();
    ASSERT_TRUE(WaitUntil([&] { return u.valueShown(); }));
    ASSERT_EQ(Count(journal, "serial port " + u.link + " opened"), 1u);

    u.unplug();
    ASSERT_TRUE(WaitUntil([&] { return u.form->service().reconnect().retrying(); }));
    EXPECT_EQ(u.form->PlCon->caption(), QStringLiteral("Błąd"));
    // The old reading must not stay on screen while the link is down.
    EXPECT_FALSE(u.valueShown());
    // Let a few tries fail on the missing device before the station returns.
    ASSERT_TRUE(WaitUntil([&] { return u.form->service().reconnect().tries() >= 2; }, 15000));
    u.startSim();
    ASSERT_FALSE(u.sim->path().empty());

    ASSERT_TRUE(WaitUntil([&] { return u.valueShown(); }, 15000));
    EXPECT_FALSE(u.form->service().reconnect().retrying());
    EXPECT_EQ(u.form->PlCon->caption(), QStringLiteral("Połączony"));
    EXPECT_TRUE(u.form->Timer1->isActive());
    // The message is put together only when the check fails, so boxes[0] is read only when there
    // is a box.
    EXPECT_TRUE(u.dialogs.boxes.empty()) << u.dialogs.boxes[0].text;

    EXPECT_EQ(Count(journal, "serial port " + u.link + " failed"), 1u);
    EXPECT_EQ(Count(journal, "cannot open"), 0u) << "a failed try was logged";
    EXPECT_EQ(Count(journal, "serial port " + u.link + " open again after "), 1u);

    // Closing by hand ends the reconnecting for good.
    u.form->Disconnect->trigger();
    EXPECT_EQ(Count(journal, "serial port " + u.link + " closed"), 1u);
    u.unplug();
    // Shorter than the 1 s interval, so it is the state of the policy that is checked here, not a
    // missing try.
    RunEventsFor(200);
    EXPECT_FALSE(u.form->service().reconnect().retrying());
}

TEST(Reconnect, AStartWithoutTheStationOpensThePortOnceItComes) {
    JournalCapture journal;
    Unattended u(true, "1");
    // The constructor has started a simulator; ending it before the click leaves the configured
    // path with no device behind it.
    u.unplug();
    u.form->SerialModeClick();
    EXPECT_TRUE(u.dialogs.boxes.empty());
    EXPECT_EQ(u.form->PlCon->caption(), QStringLiteral("Błąd"));
    // The failed open keeps serial mode selected, and the run goes on in that mode.
    EXPECT_TRUE(u.form->SerialMode->isChecked());
    ASSERT_TRUE(u.form->service().reconnect().retrying());
    EXPECT_EQ(Count(journal, "cannot open serial port " + u.link), 1u);
    u.startSim();
    ASSERT_TRUE(WaitUntil([&] { return u.valueShown(); }, 15000));
    // Still the one line from the first open: the tries that failed later added nothing.
    EXPECT_EQ(Count(journal, "cannot open"), 1u);
    EXPECT_EQ(Count(journal, "open again after "), 1u);
}

struct NoRetryCase {
    const char* name;
    bool unattended;
    const char* seconds;
};

class NoReconnect : public ::testing::TestWithParam<NoRetryCase> {};

// With no run started, the fault is shown in a message box, which the unattended tests above
// require to be absent.
TEST_P(NoReconnect, AFaultStaysUntilTheUserActs) {
    const NoRetryCase& c = GetParam();
    JournalCapture journal;
    Unattended u(c.unattended, c.seconds);
    u.form->SerialModeClick();
    ASSERT_TRUE(WaitUntil([&] { return u.valueShown(); }));
    u.unplug();
    ASSERT_TRUE(WaitUntil([&] { return !u.dialogs.boxes.empty(); }));
    EXPECT_EQ(u.dialogs.boxes[0].caption, "Błąd komunikacji");
    EXPECT_FALSE(u.form->service().reconnect().retrying());
    EXPECT_EQ(Count(journal, "serial port " + u.link + " failed"), 1u);
    // "trying again" is the ending the journal adds to a fault line when retries follow, so it
    // must be missing here.
    EXPECT_EQ(Count(journal, "trying again"), 0u);

    // The station back on its path: more than one interval of a 1 s
    // policy passes, and the port stays as the fault left it.
    u.startSim();
    RunEventsFor(1500);
    EXPECT_FALSE(u.valueShown());
    EXPECT_EQ(u.form->PlCon->caption(), QStringLiteral("Błąd"));
    EXPECT_EQ(u.dialogs.boxes.size(), 1u);
    EXPECT_EQ(Count(journal, "open again"), 0u);
}

// The first case has a valid interval but a user present, the second is unattended with retries
// set to zero: either is enough to leave the port alone.
INSTANTIATE_TEST_SUITE_P(Cases, NoReconnect,
                         ::testing::Values(NoRetryCase{"Interactive", false, "1"},
                                           NoRetryCase{"ZeroSeconds", true, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReconnectSetting, OutOfRangeValuesGiveTheDefault) {
    struct Case {
        const char* value;
        int seconds;
    };
    // An empty string writes no ReconnectSeconds line at all. 0 is kept, as it switches the
    // retries off, while -1, 3601 and text that is no number fall back to 5.
    for (const Case& c : {Case{"", 5}, Case{"12", 12}, Case{"0", 0}, Case{"-1", 5}, Case{"3601", 5},
                          Case{"abc", 5}}) {
        Unattended u(true, c.value);
        EXPECT_EQ(u.form->service().reconnect().seconds(), c.seconds)
            << "ReconnectSeconds=" << c.value;
    }
}

}  // namespace
