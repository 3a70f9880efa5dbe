// The main window on a real port with the station simulator behind it:
// the polling counter, a port fault, and the HC-12 channel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <fstream>

#include "FakeDialogs.h"
#include "Monitor.h"
#include "QtComPort.h"
#include "StationSim.h"
#include "TempWorkDir.h"
#include "Unit1.h"

namespace {

// One page of the simulator's layout, so the gauges show what it sends.
const char* const kMap =
    "Pogoda\n"
    "0;temp;Temperatura;na zewnatrz;;C;10;-400\n"
    "2;humi;Wilgotnosc;;;%;10;0\n"
    "4;press;Cisnienie;;;hPa;1;0\n";

// A working directory with the map and the INI files, the simulator, the
// real port and the main window, activated once as on start-up.
class Station {
  public:
    explicit Station(QStringList simOptions = {}, bool hc12 = false) : sim(std::move(simOptions)) {
        std::filesystem::create_directory("maps");
        std::ofstream("maps/1_Pogoda.txt") << kMap;
        std::ofstream("configport.ini") << "[Serial]\nPort=" << sim.path() << "\nBaudRate=9600\n";
        std::ofstream("Konfiguracja.ini") << "[Main]\nHC12=" << (hc12 ? 1 : 0) << "\n";
        form = std::make_unique<TForm1>(program, port, dialogs);
        form->FormActivate();
    }
    ~Station() { form.reset(); }

    void open() { form->SerialModeClick(); }
    QString value(int gauge) const {
        const QLabel* label = program.monitors[0].gauges[gauge].valueLabel;
        return label ? label->text() : QString();
    }
    bool anyValueShown() const {
        for (int g = 0; g < 3; ++g)
            if (!value(g).isEmpty()) return true;
        return false;
    }

    TempWorkDir dir;
    StationSim sim;
    QtComPort port;
    FakeDialogs dialogs;
    ProgramObjects program;
    std::unique_ptr<TForm1> form;
};

TEST(WindowPolling, ThreeMissesKeepTheValuesTheFourthEmptiesAnAnswerResetsTheCount) {
    Station s;
    ASSERT_FALSE(s.sim.path().empty());
    s.open();
    ASSERT_TRUE(s.form->Timer1->isActive());
    ASSERT_EQ(s.program.monitors[0].entries.size(), 3u) << "the map was not read";

    s.form->Timer1Timer();
    ASSERT_TRUE(s.anyValueShown());
    // The temperature the window shows is the one the station sent.
    const auto packet = FromHex(s.sim.waitFor("state ").value_or(""));
    ASSERT_EQ(packet.size(), 12u);
    const int raw = (packet[1] | packet[2] << 8) & 0x3FFF;
    EXPECT_DOUBLE_EQ(s.value(0).toDouble(), (raw - 400) / 10.0);

    s.sim.control("silent\n");
    for (int miss = 1; miss <= 2; ++miss) {
        for (int i = 0; i < 3; ++i) {
            s.form->Timer1Timer();
            EXPECT_TRUE(s.anyValueShown()) << "miss " << i + 1;
        }
        s.form->Timer1Timer();
        EXPECT_FALSE(s.anyValueShown()) << "fourth miss";
        s.form->Timer1Timer();
        EXPECT_FALSE(s.anyValueShown()) << "every further miss empties them";

        s.sim.control("");
        s.form->Timer1Timer();
        EXPECT_TRUE(s.anyValueShown()) << "answer after the misses";
        s.sim.control("silent\n");
    }
    EXPECT_TRUE(s.dialogs.boxes.empty());
    EXPECT_TRUE(s.form->Timer1->isActive());
    EXPECT_EQ(s.form->PlCon->caption(), QStringLiteral("Połączony"));
}

TEST(WindowPolling, UnpluggedStationStopsPollingWithAMessage) {
    Station s;
    s.open();
    s.form->Timer1Timer();
    ASSERT_TRUE(s.anyValueShown());
    s.sim.control("unplug\n");
    ASSERT_TRUE(s.sim.waitFor("unplugged"));

    s.form->Timer1Timer();
    ASSERT_EQ(s.dialogs.boxes.size(), 1u);
    EXPECT_EQ(s.dialogs.boxes[0].kind, "warning");
    EXPECT_EQ(s.dialogs.boxes[0].caption, "Błąd komunikacji");
    EXPECT_EQ(s.dialogs.boxes[0].text,
              "Wystąpił błąd komunikacji z urządzeniem na porcie " + s.sim.path());
    EXPECT_EQ(s.form->PlCon->caption(), QStringLiteral("Błąd"));
    EXPECT_FALSE(s.form->Timer1->isActive());
    EXPECT_TRUE(s.form->Disconnect->isEnabled());
    EXPECT_FALSE(s.anyValueShown());
    EXPECT_TRUE(s.port.connected());  // the port stays open until "Rozłącz"
}

struct ChannelCase {
    const char* name;
    const char* channel;
    int selected;
    const char* label;
};

class WindowRadio : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(WindowRadio, OpeningReadsTheModulesChannel) {
    const ChannelCase& c = GetParam();
    Station s({QStringLiteral("--channel"), QString::fromLatin1(c.channel)}, true);
    s.open();
    EXPECT_EQ(s.sim.waitFor("rc "),
              std::optional<std::string>(std::to_string(std::atoi(c.channel))));
    EXPECT_EQ(s.form->CbSelChan->count(), 100);
    EXPECT_EQ(s.form->CbSelChan->currentIndex(), c.selected);
    EXPECT_EQ(s.program.channelLabel, c.label);
    EXPECT_TRUE(s.form->CbSelChan->isEnabled());
    EXPECT_TRUE(s.form->Timer1->isActive());
    EXPECT_TRUE(s.dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Channels, WindowRadio,
                         ::testing::Values(ChannelCase{"C005", "5", 4, "C005"},
                                           ChannelCase{"C000", "0", -1, "C000"},
                                           ChannelCase{"C127", "127", -1, "C127"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowRadioSetup, UnansweredChannelReadLeavesPollingStopped) {
    Station s({QStringLiteral("--ignore"), QStringLiteral("AT+RC")}, true);
    s.open();
    EXPECT_FALSE(s.form->Timer1->isActive());
    EXPECT_EQ(s.program.channelLabel, "C000");
    EXPECT_EQ(s.form->CbSelChan->currentIndex(), -1);
    EXPECT_TRUE(s.dialogs.boxes.empty());
    // "HCATOFF" was not sent after the unanswered "AT+RC".
    for (const auto& line : s.sim.drain(200)) EXPECT_NE(line, "command " + ToHex("HCATOFF"));
}

TEST(WindowRadioSetup, ChoosingAChannelSetsItOnTheModule) {
    Station s({QStringLiteral("--channel"), QStringLiteral("5")}, true);
    s.open();
    ASSERT_EQ(s.form->CbSelChan->currentIndex(), 4);
    s.form->CbSelChanChange(41);
    EXPECT_EQ(s.sim.waitFor("channel "), std::optional<std::string>("042"));
    ASSERT_EQ(s.dialogs.boxes.size(), 1u);
    EXPECT_EQ(s.dialogs.boxes[0].kind, "information");
    EXPECT_EQ(s.dialogs.boxes[0].text, "Ustawiono kanał C042");
    EXPECT_EQ(s.program.channelLabel, "C042");
    EXPECT_TRUE(s.form->Timer1->isActive());

    // The module keeps it: reopening reads C042 back.
    s.form->CloseSerialPort();
    s.open();
    EXPECT_EQ(s.form->CbSelChan->currentIndex(), 41);
    EXPECT_EQ(s.program.channelLabel, "C042");
}

TEST(WindowRadioSetup, WithoutHc12NothingIsSentOnOpening) {
    Station s({}, false);
    s.open();
    EXPECT_TRUE(s.form->Timer1->isActive());
    EXPECT_FALSE(s.form->CbSelChan->isEnabled());
    EXPECT_EQ(s.program.channelLabel, "C000");
    EXPECT_EQ(s.form->CbSelChan->count(), 100);
    // The first command the station hears is the first poll.
    s.form->Timer1Timer();
    EXPECT_EQ(s.sim.waitFor("command "), std::optional<std::string>(ToHex("at+state?")));
}

}  // namespace
