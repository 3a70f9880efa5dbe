// The main window on a real port with the station simulator behind it and
// real timers: values on screen, a station gone silent, an unplugged one,
// a late one while the window keeps repainting, and the HC-12 channel.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FakeDialogs.h"
#include "JournalCapture.h"
#include "Monitor.h"
#include "PosixComPort.h"
#include "StationSim.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "WaitUntil.h"

namespace {

// One page of the simulator's layout, so the gauges show what it sends.
const char* const kMap =
    "Pogoda\n"
    "0;temp;Temperatura;na zewnatrz;;C;10;-400\n"
    "2;humi;Wilgotnosc;;;%;10;0\n"
    "4;press;Cisnienie;;;hPa;1;0\n";

// User plus system time of this process, all its threads included. The simulator is a process of
// its own and does not count.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Whole seconds and microseconds are summed apart: 1 s and 250000 us give 1.25.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False passes the event on, so the widget still paints as usual while it is counted.
        return false;
    }
};

// A working directory with the map and the INI files, the simulator, the
// real port and the main window, activated once as on start-up.
class Station {
  public:
    // The simulator starts in the initializer list, because configport.ini below needs the path of
    // its pseudo-terminal. The files must be written before the window is built and activated.
    explicit Station(QStringList simOptions = {}, bool hc12 = false) : sim(std::move(simOptions)) {
        std::filesystem::create_directory("maps");
        std::ofstream("maps/1_Pogoda.txt") << kMap;
        std::ofstream("configport.ini") << "[Serial]\nPort=" << sim.path() << "\nBaudRate=9600\n";
        std::ofstream("Konfiguracja.ini") << "[Main]\nHC12=" << (hc12 ? 1 : 0) << "\n";
        form = std::make_unique<TForm1>(program, port, dialogs);
        form->FormActivate();
    }
    // Ends the window while the simulator and the port are still there.
    ~Station() { form.reset(); }

    void open() { form->SerialModeClick(); }
    // Gives an empty string both for a label not built yet and for one that shows nothing.
    QString value(int gauge) const {
        const QLabel* label = form->monitors[0].gauges[gauge].valueLabel;
        return label ? label->text() : QString();
    }
    bool anyValueShown() const {
        for (int g = 0; g < 3; ++g)
            if (!value(g).isEmpty()) return true;
        return false;
    }
    // Runs the event loop until the radio setup is over, whether it succeeded or failed; false
    // means it was still busy after 10 s. The setup must already be marked busy when this is
    // called, or the wait ends at once.
    bool radioDone() {
        return WaitUntil([&] { return !form->service().radio().busy(); }, 10000);
    }

    TempWorkDir dir;
    StationSim sim;
    PosixComPort port;
    FakeDialogs dialogs;
    ProgramObjects program;
    std::unique_ptr<TForm1> form;
};

TEST(WindowPolling, ValuesFollowTheStationAndGoWhenItFallsSilent) {
    Station s;
    ASSERT_FALSE(s.sim.path().empty());
    // Checked first, as with no entries the waits for a value below would just time out without a
    // hint at the cause.
    ASSERT_EQ(s.form->service().pageModel().maps()[0].entries.size(), 3u) << "the map was not read";
    s.open();
    ASSERT_TRUE(s.form->Timer1->isActive());
    EXPECT_EQ(s.form->Timer1->interval(), 250);

    ASSERT_TRUE(WaitUntil([&] { return s.anyValueShown(); }));
    // The temperature the window shows is one the station sent.
    const auto packet = FromHex(s.sim.waitFor("state ").value_or(""));
    ASSERT_EQ(packet.size(), 12u);
    // Low byte first, starting after the packet's first byte, and only the lower 14 bits are kept.
    // Bytes 8A 02 give 0x028A = 650, which the map's -400 and 10 turn into (650 - 400) / 10 =
    // 25.0.
    const int raw = (packet[1] | packet[2] << 8) & 0x3FFF;
    // The label may already show a later packet than the first event, so the two are compared with
    // a margin.
    EXPECT_NEAR(s.value(0).toDouble(), (raw - 400) / 10.0, 5.0);

    s.sim.control("silent\n");
    // A single missed reply does not clear the gauges; it takes several polls that end without an
    // answer, hence the long limit.
    ASSERT_TRUE(WaitUntil([&] { return !s.anyValueShown(); }, 15000));
    EXPECT_GE(s.form->model().missedReplies(), 3u);
    s.sim.control("");
    ASSERT_TRUE(WaitUntil([&] { return s.anyValueShown(); }, 15000));
    // Silence is not a port fault: it brings no message box, the timer keeps polling, and the
    // values return by themselves.
    EXPECT_TRUE(s.dialogs.boxes.empty());
    EXPECT_TRUE(s.form->Timer1->isActive());
    EXPECT_EQ(s.form->PlCon->caption(), QStringLiteral("Połączony"));
}

TEST(WindowPolling, TheFirstPollGoesOutBeforeTheTimerFirstFires) {
    Station s;
    // Connected before the port is opened, so no tick can be missed.
    QSignalSpy ticks(s.form->Timer1, &QTimer::timeout);
    // -1 stands for no command yet; the callback keeps the tick count of the first command and
    // ignores later ones.
    int ticksAtFirstCommand = -1;
    QObject::connect(&s.form->service().link(), &station::StationLink::commandWritten, s.form.get(),
                     [&](const std::string&) {
                         if (ticksAtFirstCommand < 0) ticksAtFirstCommand = ticks.count();
                     });
    s.open();
    ASSERT_TRUE(WaitUntil([&] { return ticksAtFirstCommand >= 0; }));
    // The first poll is sent by the opening itself; waiting for the timer would delay it by one
    // 250 ms interval.
    EXPECT_EQ(ticksAtFirstCommand, 0);
    EXPECT_EQ(s.sim.waitFor("command "), std::optional<std::string>(ToHex("at+state?")));
}

TEST(WindowPolling, AnUnpluggedStationIsOneFaultAndTheWindowThreadStaysIdle) {
    Station s;
    s.open();
    ASSERT_TRUE(WaitUntil([&] { return s.anyValueShown(); }));
    s.sim.control("unplug\n");
    ASSERT_TRUE(s.sim.waitFor("unplugged"));

    ASSERT_TRUE(WaitUntil([&] { return !s.dialogs.boxes.empty(); }));
    ASSERT_EQ(s.dialogs.boxes.size(), 1u);
    EXPECT_EQ(s.dialogs.boxes[0].kind, "warning");
    EXPECT_EQ(s.dialogs.boxes[0].caption, "Błąd komunikacji");
    EXPECT_EQ(s.dialogs.boxes[0].text,
              "Wystąpił błąd komunikacji z urządzeniem na porcie " + s.sim.path());
    EXPECT_EQ(s.form->PlCon->caption(), QStringLiteral("Błąd"));
    // Polling stops with the fault, so the dead port is not asked again and no second box follows.
    EXPECT_FALSE(s.form->Timer1->isActive());
    EXPECT_TRUE(s.form->Disconnect->isEnabled());
    EXPECT_FALSE(s.anyValueShown());
    EXPECT_TRUE(s.port.connected());  // the port stays open until "Rozłącz"

    // Nothing spins on the dead line.
    const double cpu0 = CpuSeconds();
    RunEventsFor(500);
    // A thread that spun through the 500 ms would use about 0.5 s of CPU time; half of that is the
    // limit.
    EXPECT_LT(CpuSeconds() - cpu0, 0.25);
    EXPECT_EQ(s.dialogs.boxes.size(), 1u);

    s.form->Disconnect->trigger();
    EXPECT_FALSE(s.port.connected());
    EXPECT_EQ(s.form->PlCon->caption(), QStringLiteral("Rozłączony"));
}

TEST(WindowPolling, ALateStationDoesNotStopTheWindowFromRepainting) {
    // The answer comes 700 ms after the command, so the 500 ms wait for the first byte runs out on
    // each poll.
    Station s({QStringLiteral("--late"), QStringLiteral("700")});
    s.form->show();
    PaintCounter paints(s.form->PlCon);
    QTimer repaint;
    // update() only asks for a paint, which is delivered by the event loop. If the window thread
    // were blocked, the count would stand still.
    QObject::connect(&repaint, &QTimer::timeout, [&] { s.form->PlCon->update(); });
    repaint.start(20);

    // Paints counted from each command going out to an outcome that took
    // the whole first-byte wait. A window that waited on the port would
    // paint nothing in between; a loaded machine may merge some paints.
    std::vector<int> during;
    // The paint count when the latest command was written; subtracting it leaves the paints that
    // fell inside that exchange.
    int atWrite = 0;
    QObject::connect(&s.form->service().link(), &station::StationLink::commandWritten, s.form.get(),
                     [&](const std::string&) { atWrite = paints.count; });
    QObject::connect(
        &s.form->model(), &station::LinkModel::polled, s.form.get(),
        [&](station::PollOutcome outcome) {
            // Other outcomes may end sooner, without room for a paint, so they are left out.
            if (outcome == station::PollOutcome::Missed || outcome == station::PollOutcome::Cleared)
                during.push_back(paints.count - atWrite);
        });
    s.open();
    ASSERT_TRUE(WaitUntil([&] { return during.size() >= 3; }, 15000));
    // About 25 repaints are asked for in a 500 ms wait at one every 20 ms. One is enough to show
    // that the loop was running.
    for (int n : during) EXPECT_GE(n, 1) << "the window froze inside an exchange";
    // The timer ticks every 250 ms, so a tick falls inside the wait; it is skipped and counted
    // instead of starting a second exchange.
    EXPECT_GE(s.form->model().skippedTicks(), 1);  // ticks inside the 500 ms wait
    EXPECT_TRUE(s.dialogs.boxes.empty());
}

struct ChannelCase {
    const char* name;
    const char* channel;
    int selected;
    const char* label;
};

// The list has 100 entries and its index is the channel less one. C005 selects index 4, while C000
// and C127 lie outside the list and select nothing, although their labels are still shown.
class WindowRadio : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(WindowRadio, OpeningReadsTheModulesChannel) {
    const ChannelCase& c = GetParam();
    JournalCapture journal;
    Station s({QStringLiteral("--channel"), QString::fromLatin1(c.channel)}, true);
    s.open();
    ASSERT_TRUE(s.radioDone());
    // The journal pads the number to three digits: for "5" two zeros go in front, for "127" none.
    EXPECT_TRUE(journal.contains("radio channel read: C" +
                                 std::string(3 - std::strlen(c.channel), '0') + c.channel));
    EXPECT_EQ(s.sim.waitFor("rc "),
              std::optional<std::string>(std::to_string(std::atoi(c.channel))));
    EXPECT_EQ(s.form->CbSelChan->count(), 100);
    EXPECT_EQ(s.form->CbSelChan->currentIndex(), c.selected);
    EXPECT_EQ(s.program.channelLabel, c.label);
    // The list can be used even when the channel read has no entry in it.
    EXPECT_TRUE(s.form->CbSelChan->isEnabled());
    EXPECT_TRUE(s.form->Timer1->isActive());
    EXPECT_TRUE(s.dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Channels, WindowRadio,
                         ::testing::Values(ChannelCase{"C005", "5", 4, "C005"},
                                           ChannelCase{"C000", "0", -1, "C000"},
                                           ChannelCase{"C127", "127", -1, "C127"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowRadioSetup, UnansweredChannelReadStopsPollingAndShowsTheError) {
    // The simulator leaves this one command unanswered, so the setup ends by running out of time.
    Station s({QStringLiteral("--ignore"), QStringLiteral("AT+RC")}, true);
    s.open();
    ASSERT_TRUE(s.radioDone());
    EXPECT_FALSE(s.form->Timer1->isActive());
    EXPECT_EQ(s.form->PlCon->caption(), QStringLiteral("Błąd"));
    // No channel was read, so the label shows C000 and the list has no selection.
    EXPECT_EQ(s.program.channelLabel, "C000");
    EXPECT_EQ(s.form->CbSelChan->currentIndex(), -1);
    // The failed setup shows in the caption alone, unlike a port fault, which opens a box.
    EXPECT_TRUE(s.dialogs.boxes.empty());
    EXPECT_FALSE(s.anyValueShown());
    // "HCATOFF" was not sent after the unanswered "AT+RC".
    for (const auto& line : s.sim.drain(200)) EXPECT_NE(line, "command " + ToHex("HCATOFF"));
}

TEST(WindowRadioSetup, ChoosingAChannelSetsItOnTheModule) {
    Station s({QStringLiteral("--channel"), QStringLiteral("5")}, true);
    s.open();
    ASSERT_TRUE(s.radioDone());
    ASSERT_EQ(s.form->CbSelChan->currentIndex(), 4);
    // Created after the first opening, so it holds the lines of the change and not those of the
    // first read.
    JournalCapture journal;
    // Index 41 stands for channel 42, which goes to the module as "042".
    s.form->CbSelChanChange(41);
    ASSERT_TRUE(s.radioDone());
    EXPECT_TRUE(journal.contains("radio channel set: C042"));
    EXPECT_EQ(s.sim.waitFor("channel "), std::optional<std::string>("042"));
    ASSERT_EQ(s.dialogs.boxes.size(), 1u);
    EXPECT_EQ(s.dialogs.boxes[0].kind, "information");
    EXPECT_EQ(s.dialogs.boxes[0].text, "Ustawiono kanał C042");
    EXPECT_EQ(s.program.channelLabel, "C042");
    // Polling goes on after the change without the port being opened again.
    EXPECT_TRUE(s.form->Timer1->isActive());

    // The module keeps it: reopening reads C042 back.
    s.form->service().closeSerial();
    // Index 41 below must come from the module's answer: the simulator was started on channel 5
    // and has kept the new one.
    s.open();
    ASSERT_TRUE(s.radioDone());
    EXPECT_EQ(s.form->CbSelChan->currentIndex(), 41);
    EXPECT_EQ(s.program.channelLabel, "C042");
}

TEST(WindowRadioSetup, WithoutHc12TheFirstCommandIsThePoll) {
    Station s({}, false);
    s.open();
    EXPECT_TRUE(s.form->Timer1->isActive());
    // Without the radio module the list is still filled but cannot be used, and the label stays at
    // C000.
    EXPECT_FALSE(s.form->CbSelChan->isEnabled());
    EXPECT_EQ(s.program.channelLabel, "C000");
    EXPECT_EQ(s.form->CbSelChan->count(), 100);
    ASSERT_TRUE(WaitUntil([&] { return s.form->service().link().exchanges() > 0; }));
    // waitFor returns the first command the simulator heard, so a radio command sent ahead of the
    // poll would fail here.
    EXPECT_EQ(s.sim.waitFor("command "), std::optional<std::string>(ToHex("at+state?")));
}

}  // namespace
