// The main window's start state and the serial port states it reaches.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "IniFile.h"
#include "PosixComPort.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "WaitUntil.h"

namespace {

// The Idle row of the state table.
void ExpectIdle(TForm1& f) {
    // Used for a fresh window and again after a disconnect, so anything the connected state leaves
    // behind shows up here. EXPECT rather than ASSERT lets one run report several wrong controls.
    EXPECT_TRUE(f.Connect->isEnabled());
    EXPECT_FALSE(f.Disconnect->isEnabled());
    EXPECT_TRUE(f.PortCOM->isEnabled());
    EXPECT_TRUE(f.HC12->isEnabled());
    EXPECT_FALSE(f.CbSelChan->isEnabled());
    EXPECT_FALSE(f.SerialMode->isChecked());
    EXPECT_FALSE(f.XMPPMode->isChecked());
    EXPECT_EQ(f.PlCon->caption(), QStringLiteral("Rozłączony"));
    EXPECT_FALSE(f.PlCon->isEnabled());
    EXPECT_FALSE(f.PlServer->isEnabled());
    EXPECT_TRUE(f.PlServer->caption().isEmpty());
    EXPECT_FALSE(f.PlRemoteJID->isEnabled());
    EXPECT_TRUE(f.PlRemoteJID->caption().isEmpty());
    // A timer still running would mean that polling outlived the link.
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer2->isActive());
}

// Owns both ends of a pseudo-terminal for one test. The slave's path goes into the configuration
// as the port name, so both descriptors stay open until the test ends.
struct Pty {
    // A fatal ASSERT cannot be used in a constructor, because it returns from the function, so a
    // failure is only recorded here.
    Pty() { EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0); }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // These initialisers run before the constructor body, so a failed openpty leaves -1 and the
    // closes then just return an error.
    int master = -1, slave = -1;
    // openpty is given no buffer length, so the array must hold the slave's whole path and its
    // terminator.
    char name[128] = {};
};

}  // namespace

TEST(MainWindow, StartsIdleWithThePortFromConfigport) {
    TempWorkDir dir;
    std::ofstream("configport.ini") << "[Serial]\nPort=COM7\n";
    // Locals are destroyed in reverse order, so the form, declared last, goes before the objects
    // it was given. The other tests keep the same order.
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Wiatrownik ver. 1.1"));
    EXPECT_EQ(form.centralWidget()->size(), QSize(649, 393));
    EXPECT_EQ(form.LbCon->text(), QStringLiteral("COM7"));
    EXPECT_EQ(serial.settings().port, "COM7");
    // The file names only a port, so the speed has to come from the defaults.
    EXPECT_EQ(serial.settings().bitsPerSecond(), 9600);
    EXPECT_FALSE(form.PageControl1->isVisible());
    EXPECT_FALSE(form.HC12->isChecked());
    ExpectIdle(form);
    EXPECT_EQ(form.SerialMode->text(), QStringLiteral("Port szeregowy"));
    EXPECT_EQ(form.ConnectionMenu->title(), QStringLiteral("Połączenie"));
    EXPECT_EQ(form.KonfiguracjaMenu->title(), QStringLiteral("Konfiguracja"));
    // The secondary windows exist from the start.
    ASSERT_NE(form.FrRoster, nullptr);
    ASSERT_NE(form.FmChart, nullptr);
    ASSERT_NE(form.FmDataMaps, nullptr);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(MainWindow, Hc12TickComesFromTheConfigurationAndEachClickStoresIt) {
    TempWorkDir dir;
    // A hexadecimal non-zero number must count as ticked, not just a plain 1.
    std::ofstream("Konfiguracja.ini") << "[Main]\nHC12=0x10\n";
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    EXPECT_TRUE(form.HC12->isChecked());
    form.HC12->trigger();
    EXPECT_FALSE(form.HC12->isChecked());
    // The fallback "-" tells a missing key from a stored 0. The first click turns the tick off and
    // writes 0; the second turns it on and writes 1, not the 0x10 the file began with.
    EXPECT_EQ(IniFile(kConfigFile).readString("Main", "HC12", "-"), "0");
    form.HC12->trigger();
    EXPECT_TRUE(form.HC12->isChecked());
    EXPECT_EQ(IniFile(kConfigFile).readString("Main", "HC12", "-"), "1");
}

TEST(MainWindow, OpeningAMissingPortReportsCodeOneAndStaysAvailable) {
    TempWorkDir dir;
    std::ofstream("configport.ini") << "[Serial]\nPort=/dev/wiatrownik-missing\n";
    ProgramObjects program;
    // The real port class is used here, so the reason in brackets at the end of the message comes
    // from an actual failed open.
    PosixComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    form.SerialMode->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "warning");
    EXPECT_EQ(dialogs.boxes[0].caption, "Błąd portu szeregowego");
    EXPECT_EQ(dialogs.boxes[0].text,
              "Błąd otwarcia portu '/dev/wiatrownik-missing'. Wybrany port jest nieprawidłowy lub "
              "zajęty.\n\nPort /dev/wiatrownik-missing nie istnieje (urządzenie niepodłączone?)\n"
              "(no such device (No such file or directory))");
    EXPECT_EQ(form.PlCon->caption(), QStringLiteral("Błąd"));
    EXPECT_EQ(form.PlCon->color(), vcl::clRed);
    // The tick shows the chosen mode, not success: it stays on after a failed open, while Connect
    // stays enabled for another try.
    EXPECT_TRUE(form.SerialMode->isChecked());
    EXPECT_TRUE(form.Connect->isEnabled());
    EXPECT_FALSE(form.Disconnect->isEnabled());
    // Trying again ticks it again rather than toggling it off.
    form.SerialMode->trigger();
    EXPECT_TRUE(form.SerialMode->isChecked());
    // A second box shows that the repeated click really tried the port again instead of only
    // restoring the tick.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
}

TEST(MainWindow, OtherOpenErrorCodesHaveTheirOwnTexts) {
    // Codes 2 and 3 share one text, and 7 stands for a code without a text of its own. COM1 in
    // that last text is the default port, as no configport.ini is written here.
    const std::pair<int, const char*> cases[] = {
        {2, "Błąd odczytu na porcie szeregowym."},
        {3, "Błąd odczytu na porcie szeregowym."},
        {7, "Niezidentyfikowany błąd portu 'COM1'."},
    };
    for (auto [code, text] : cases) {
        // Fresh objects for each code keep the box count at one and stop an earlier error state
        // from carrying over.
        TempWorkDir dir;
        ProgramObjects program;
        FakeComPort serial;
        serial.failOpenCode = code;
        FakeDialogs dialogs;
        TForm1 form(program, serial, dialogs);
        // Calls the handler directly, so the menu action's own toggling plays no part.
        form.SerialModeClick();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, text) << code;
        EXPECT_EQ(form.PlCon->caption(), QStringLiteral("Błąd"));
    }
}

TEST(MainWindow, OpeningAPseudoTerminalBringsTheLinkUpAndDisconnectGoesIdle) {
    TempWorkDir dir;
    Pty pty;
    // The slave's path is known only at run time, so the file is written after openpty and before
    // the form, which reads it when constructed.
    std::ofstream("configport.ini") << "[Serial]\nPort=" << pty.name << "\n";
    ProgramObjects program;
    PosixComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    form.SerialMode->trigger();
    EXPECT_TRUE(dialogs.boxes.empty());
    // Asks the port itself as well as the window, so a display that merely claims a connection
    // would fail.
    EXPECT_TRUE(serial.connected());
    EXPECT_FALSE(form.Connect->isEnabled());
    EXPECT_TRUE(form.Disconnect->isEnabled());
    EXPECT_FALSE(form.PortCOM->isEnabled());
    EXPECT_FALSE(form.HC12->isEnabled());
    EXPECT_FALSE(form.CbSelChan->isEnabled());  // HC-12 not ticked
    EXPECT_TRUE(form.SerialMode->isChecked());
    EXPECT_EQ(form.PlCon->caption(), QStringLiteral("Połączony"));
    EXPECT_EQ(form.PlCon->color(), vcl::clLime);
    EXPECT_TRUE(form.PlServer->isEnabled());
    EXPECT_EQ(form.PlServer->caption(), QStringLiteral("Włącz serwer"));
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 250);
    EXPECT_EQ(program.channelLabel, "C000");

    // From here on the same form must return to the state it started in, with the port closed and
    // no message shown.
    form.Disconnect->trigger();
    EXPECT_FALSE(serial.connected());
    ExpectIdle(form);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(MainWindow, ClosingWritesConfigportEvenWhenThePortWasNeverOpened) {
    TempWorkDir dir;
    {
        // The inner block destroys the form before the file is read, so the checks see what is
        // left on disk once the window is gone.
        ProgramObjects program;
        FakeComPort serial;
        FakeDialogs dialogs;
        TForm1 form(program, serial, dialogs);
        form.show();
        form.close();
    }
    IniFile ini(ConfigPortPath());
    // No configport.ini existed beforehand, so these values are the defaults, and the empty
    // fallbacks make a missing key fail.
    EXPECT_EQ(ini.readString("Serial", "Port", ""), "COM1");
    EXPECT_EQ(ini.readString("Serial", "BaudRate", ""), "9600");
    EXPECT_EQ(ini.readString("Serial", "FlowControl", ""), "None");
}

TEST(MainWindow, PortDialogRewritesConfigportOnCancelAndShowsThePortOnOk) {
    TempWorkDir dir;
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    // No answer is set yet, so the fake dialog acts as cancelled. The file did not exist before,
    // so finding COM1 in it shows that cancelling writes too.
    form.PortCOM->trigger();  // Cancel
    EXPECT_EQ(dialogs.serialDialogs, 1);
    EXPECT_EQ(IniFile(ConfigPortPath()).readString("Serial", "Port", ""), "COM1");

    // The callback edits the settings in place, and returning true stands for OK.
    dialogs.answerSerialSettings = [](SerialSettings& s) {
        s.port = "ttyUSB0";
        s.baudRate = "19200";
        return true;
    };
    form.PortCOM->trigger();
    EXPECT_EQ(form.LbCon->text(), QStringLiteral("ttyUSB0"));
    dialogs.answerSerialSettings = [](SerialSettings& s) {
        s.port = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
        return true;
    };
    form.PortCOM->trigger();
    // The label shows only the part after the last slash, as a long device path would not fit, and
    // the tooltip keeps the full path.
    EXPECT_EQ(form.LbCon->text(), QStringLiteral("usb-FTDI_FT232R-if00-port0"));
    EXPECT_EQ(form.LbCon->toolTip(),
              QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"));
    // This answer leaves the speed alone. Finding 19200 at the end shows that the dialog starts
    // from the current settings, which still hold the speed of the first OK, and not from the
    // defaults.
    dialogs.answerSerialSettings = [](SerialSettings& s) {
        s.port = "ttyUSB0";
        return true;
    };
    form.PortCOM->trigger();
    EXPECT_EQ(IniFile(ConfigPortPath()).readString("Serial", "Port", ""), "ttyUSB0");
    EXPECT_EQ(IniFile(ConfigPortPath()).readString("Serial", "BaudRate", ""), "19200");
}

TEST(MainWindow, AnErrorEscapingAHandlerReachesTheStandardMessage) {
    TempWorkDir dir;
    ::mkdir("Konfiguracja.ini", 0755);  // cannot be written as a file
    // The form must come up without a message although its configuration name is a directory: the
    // single box counted below belongs to the click.
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    // Storing the tick fails inside the handler. The error has to end as a message box, because an
    // exception must not travel on through Qt's event dispatch.
    form.HC12->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, "error");
    EXPECT_EQ(dialogs.boxes[0].text, "Unable to write to ./Konfiguracja.ini");
}

TEST(MainWindow, GivesTheEngineItsNamesAndTakesTheServerFromTheConfiguration) {
    {
        // With no configuration file the built-in server applies. The block ends this working
        // directory before the next one is set up.
        TempWorkDir dir;
        ProgramObjects program;
        FakeComPort serial;
        FakeDialogs dialogs;
        TForm1 form(program, serial, dialogs);
        EXPECT_EQ(program.Session().Engine().clientName, "Tarvel");
        EXPECT_EQ(program.Session().Engine().clientVersion, "1.1");
        EXPECT_EQ(form.service().xmppHost(), kDefaultXmppServer);
        EXPECT_EQ(form.XMPPSocket->objectName(), QStringLiteral("XMPPSocket"));
    }
    TempWorkDir dir;
    // Section and keys are in lower case here and capitalised in the SRV test below, and both
    // spellings must be found.
    std::ofstream("Konfiguracja.ini") << "[account]\nserver=xmpp.example.org\nport=5223\n";
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    EXPECT_EQ(form.service().xmppHost(), "xmpp.example.org");
}

namespace {

// A resolver that knows no SRV records, and records what it was asked.
class NoSrvRecords : public srv::SrvLookup {
  public:
    // Answers from the event loop, so the callback runs only after lookup has returned, as with a
    // real network query. The callback is captured by value because the parameter is gone by then.
    void lookup(const std::string& name, Done done) override {
        asked.push_back(name);
        QTimer::singleShot(0, [done] { done(Answer{}); });
    }
    // The test only looks at whether this is empty, which tells if the SRV step was taken.
    std::vector<std::string> asked;
};

// A constant in place of the machine's own name keeps the test independent of the computer it runs
// on.
std::string FixedHost() {
    return "dom.example";
}

}  // namespace

TEST(MainWindow, ConnectsToTheSetPortOrAsksTheSrvRecordsWhenNoneIsSet) {
    // The account text is appended to the [Account] section, so it can add a port or leave it out.
    // 99999 does not fit in 16 bits and would wrap to 34463 (99999 - 65536) if it were simply cut
    // down; instead it must lead to SRV and 5222, like a missing port.
    const struct {
        const char* account;
        bool srvAsked;
        quint16 port;  // the first one the session connects to
    } cases[] = {
        {"TLS=0\n", true, 5222},  // not set: SRV, then the host itself
        {"TLS=0\nPort=5223\n", false, 5223},
        {"TLS=0\nPort=99999\n", true, 5222},  // out of range counts as not set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        TempWorkDir dir;
        std::ofstream("Konfiguracja.ini") << "[Account]\nServer=127.0.0.1\n" << c.account;
        ProgramObjects program;
        NoSrvRecords srv;
        // Set before anything connects, so no query goes to a real name server.
        program.Session().SetSrvLookup(srv);
        FakeComPort serial;
        FakeDialogs dialogs;
        // The configuration holds no password, so the session gets it from the dialog.
        dialogs.passwordAnswer = "tajne";
        TForm1 form(program, serial, dialogs);
        form.service().setHostNameLookup(FixedHost);
        // Zero means that no attempt has been seen yet. The handler below stores a port only while
        // this is zero, so later attempts cannot replace the first.
        quint16 port = 0;
        QObject::connect(&program.Session(), &XmppSession::connecting,
                         [&](const QString&, quint16 p, bool) {
                             if (port == 0) port = p;
                         });
        form.XMPPMode->trigger();
        // Connecting runs through the event loop, so the test waits up to ten seconds. A timeout
        // ends the test here, since the port check would then mean nothing.
        ASSERT_TRUE(WaitUntil([&] { return port != 0; }, 10000));
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(!srv.asked.empty(), c.srvAsked);
        // The signal handler refers to a local of this pass, so the session is told to stop before
        // the pass ends.
        form.DisconnectClick();
    }
}

TEST(MainWindow, AChartButtonOpensTheChartWindowForItsCommandAndKind) {
    TempWorkDir dir;
    // The project's own maps are copied under the relative name maps, which is where the form
    // looks for them.
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps");
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    std::string logName, valueKind;
    // The fields are read while the dialog is being shown, which is when they must already be set.
    // The cast to a reference throws if another kind of dialog is opened.
    dialogs.answerModal = [&](QDialog& d) {
        auto& chart = dynamic_cast<TFmChart&>(d);
        logName = chart.LogName;
        valueKind = chart.ValueKind;
        return 0;
    };
    // The first activation builds the pages, so the monitors have no gauges to look at before this
    // call.
    form.FormActivate();
    QPushButton* button = form.monitors[0].gauges[0].chartButton2;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), QStringLiteral("log12h"));
    button->click();
    ASSERT_EQ(dialogs.modals.size(), 1u);
    // The chart window made with the form is used again; no new one is created for the click.
    EXPECT_EQ(dialogs.modals[0], form.FmChart);
    EXPECT_EQ(logName, "log12h");
    EXPECT_EQ(valueKind, "temp");
}

TEST(MainWindow, SixLongPageNamesAllStayWithinTheWindowAndClickable) {
    TempWorkDir dir;
    std::filesystem::create_directory("maps");
    // Each file becomes one page with a single value. The leading numbers are 0, 2, 4 up to 10,
    // two bytes apart, so the values do not overlap.
    for (int i = 1; i <= 6; ++i)
        std::ofstream("maps/" + std::to_string(i) + "_Bardzo dluga nazwa strony numer " +
                      std::to_string(i) + ".txt")
            << std::to_string(2 * (i - 1)) << ";k" << i << ";T;;;C;10;0\n";
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    form.show();
    form.FormActivate();
    // Lets the layout run, as the tab rectangles below mean nothing until the bar has its final
    // size.
    QCoreApplication::processEvents();
    ASSERT_EQ(form.PageControl1->count(), 6);
    auto* bar = qobject_cast<vcl::RowTabBar*>(form.PageControl1->tabBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->rowCount(), 1) << "six long names cannot share one row";
    const QRect window = form.rect();
    // Counting down leaves the first tab, which a tab widget selects by default, until last, so
    // pressing it must change the page too.
    for (int i = 5; i >= 0; --i) {
        SCOPED_TRACE(i);
        const QRect tab = bar->rowTabRect(i);
        ASSERT_FALSE(tab.isEmpty());
        // The tab's rectangle is in the bar's coordinates and has to be moved into the window's
        // before the two can be compared.
        const QRect inWindow(bar->mapTo(&form, tab.topLeft()), tab.size());
        EXPECT_TRUE(window.contains(inWindow)) << "tab off the window's edge";
        // The tabs sit above the pages, not over them.
        EXPECT_LE(bar->mapTo(form.PageControl1, tab.bottomLeft()).y(),
                  form.PageControl1->widget(i)->mapTo(form.PageControl1, QPoint(0, 0)).y());
        QMouseEvent press(QEvent::MouseButtonPress, tab.center(), bar->mapToGlobal(tab.center()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once and straight to the bar, so the index can be checked on the
        // next line. It would also reach a tab that is hidden or covered, which is why the
        // geometry is checked first.
        QCoreApplication::sendEvent(bar, &press);
        EXPECT_EQ(form.PageControl1->currentIndex(), i);
    }
}

// The derived values get a tab of their own only where the six pages leave
// a slot, with gauges painted from each reading.
TEST(MainWindow, TheDerivedValuesTakeAFreePageSlotOnly) {
    // One page is the plain case, five the last count with a free slot and six the first without.
    // The expected tab counts are 2, 6 and 6.
    for (const int pages : {1, 5, 6}) {
        SCOPED_TRACE(pages);
        TempWorkDir dir;
        std::filesystem::create_directory("maps");
        // The last two fields are a divisor and an amount added first: a raw 600 gives (600 - 400)
        // / 10 = 20.0. The other pages read from byte 4, past the end of the four-byte payload
        // below, so only these two values get a reading.
        std::ofstream("maps/1_Pogoda.txt") << "0;temp;T;;;C;10;-400\n2;humi;H;;;%;10;0\n";
        for (int i = 2; i <= pages; ++i)
            std::ofstream("maps/" + std::to_string(i) + "_Strona" + std::to_string(i) + ".txt")
                << "4;k" << i << ";T;;;C;10;0\n";
        ProgramObjects program;
        FakeComPort serial;
        FakeDialogs dialogs;
        TForm1 form(program, serial, dialogs);
        form.FormActivate();
        const bool slot = pages < 6;
        ASSERT_EQ(form.PageControl1->count(), slot ? pages + 1 : 6);
        EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->count() - 1) == "Obliczone", slot);
        QLabel* dew = form.findChild<QLabel*>("LBVAL_dew");
        ASSERT_EQ(dew != nullptr, slot);
        // With six pages there are no derived gauges, so nothing is left to check.
        if (!dew) continue;
        EXPECT_NE(form.findChild<QLabel*>("LBVAL_feels"), nullptr);
        // 20.0 °C and 50 %: a dew point of 9.26 °C, shown at one decimal.
        form.model().setMode(station::ConnectionMode::Serial);
        // Values are two bytes, low byte first: 0x0258 is 600, or 20.0 °C, and 0x01F4 is 500, or
        // 50.0 %.
        form.model().applyPoll(station::PollResult::Payload({0x58, 0x02, 0xF4, 0x01}));
        // 9.26 rounds up to 9.3. The text is trimmed because short values are padded with a space
        // in front.
        EXPECT_EQ(dew->text().trimmed(), QStringLiteral("9.3"));
        form.model().clearReadings();
        // A derived value must not outlive the readings it was computed from.
        EXPECT_EQ(dew->text(), QString());
    }
}

TEST(MainWindow, TextsFromThePortShowAsTheyStandAndPanelsKeepTheirColours) {
    TempWorkDir dir;
    // The port name looks like markup, which a label left on automatic format would show as bold
    // text.
    std::ofstream("configport.ini") << "[Serial]\nPort=<b>COM7</b>\n";
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    EXPECT_EQ(form.LbCon->text(), QStringLiteral("<b>COM7</b>"));
    EXPECT_EQ(form.LbCon->textFormat(), Qt::PlainText);
    // A tooltip has no plain-text setting and guesses its format, so here the name has to be
    // escaped instead.
    EXPECT_TRUE(form.LbCon->toolTip().contains(QStringLiteral("&lt;b&gt;COM7")))
        << form.LbCon->toolTip().toStdString();
    for (const QLabel* label : form.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    // Every state keeps the status panels' navy text.
    for (LinkState state : {LinkState::Connected, LinkState::Error, LinkState::Disconnected}) {
        // Applied straight to the panel, so the colours are checked without opening a port.
        ShowLinkState(form.PlCon, state);
        EXPECT_EQ(form.PlCon->palette().color(QPalette::WindowText), vcl::clNavy);
    }
    // Relies on Disconnected being the last state in the list above; another order would test the
    // wrong state.
    EXPECT_FALSE(form.PlCon->autoFillBackground()) << "disconnected takes the parent's colour";
}

TEST(MainWindow, OpensCentredOnTheScreen) {
    TempWorkDir dir;
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    ASSERT_NE(form.screen(), nullptr);
    const QPoint centre = form.screen()->availableGeometry().center();
    const QPoint mine = form.geometry().center();
    // QRect::center works in whole pixels, so rounding can shift each axis by one. The distance
    // adds both axes, which gives the limit of 2.
    EXPECT_LE((mine - centre).manhattanLength(), 2)
        << mine.x() << "," << mine.y() << " vs " << centre.x() << "," << centre.y();
}

TEST(MainWindow, TheFirstActivationBuildsThePagesOnce) {
    TempWorkDir dir;
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps");
    ProgramObjects program;
    FakeComPort port;
    FakeDialogs dialogs;
    TForm1 form(program, port, dialogs);
    // Called twice before the window is shown, which may activate it once more. A second build
    // would double the pages and boxes counted below.
    form.FormActivate();
    form.FormActivate();
    form.show();
    QCoreApplication::processEvents();

    // The maps' pages, then the derived values' (dew, feels, ptend).
    ASSERT_EQ(form.PageControl1->count(), 3);
    EXPECT_EQ(form.PageControl1->tabText(0), "Pogoda");
    EXPECT_EQ(form.PageControl1->tabText(1), "Dom");
    EXPECT_EQ(form.PageControl1->tabText(2), "Obliczone");
    EXPECT_TRUE(form.PageControl1->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
    // Three boxes on the first page, two on the second and three derived ones make eight.
    EXPECT_EQ(form.PageControl1->findChildren<QGroupBox*>().size(), 8);
    EXPECT_EQ(form.service().pageModel().maps()[0].entries.size(), 3u);
    EXPECT_EQ(form.service().pageModel().maps()[1].entries.size(), 2u);
    // The derived page has no map file behind it, so the third map stays empty although a third
    // tab exists.
    EXPECT_TRUE(form.service().pageModel().maps()[2].entries.empty());
    ASSERT_NE(form.findChild<QLabel*>("LBVAL_temp"), nullptr);
    ASSERT_NE(form.findChild<QLabel*>("LBVAL_hin"), nullptr);

    // The boxes were centred in the size the shown page really has.
    QWidget* page = form.PageControl1->widget(0);
    // A box is 120 high and half the remaining height goes above it. Boxes are 200 wide and start
    // 202 apart, so three take 2 * 202 + 200 = 604 and the third starts at 404.
    const int top0 = (page->height() - 120) / 2;
    EXPECT_EQ(form.monitors[0].groupBoxes[0]->pos(), QPoint((page->width() - 604) / 2, top0));
    EXPECT_EQ(form.monitors[0].groupBoxes[2]->pos(), QPoint((page->width() - 604) / 2 + 404, top0));
    // A hidden page may not have its final size yet, so it is selected and the events are run
    // before it is measured. Two boxes take 202 + 200 = 402.
    form.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QWidget* second = form.PageControl1->widget(1);
    EXPECT_EQ(form.monitors[1].groupBoxes[1]->pos(),
              QPoint((second->width() - 402) / 2 + 202, (second->height() - 120) / 2));
}

// What the window shows follows the model's state: menu ticks from the
// mode, PlCon from the link state, Timer1 from the polling cycle, and the
// gauges from the readings table.
TEST(MainWindow, ShowsTheModelsState) {
    TempWorkDir dir;
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps");
    ProgramObjects program;
    FakeComPort serial;  // never answers
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    form.FormActivate();
    station::LinkModel& model = form.model();
    struct Case {
        station::ConnectionMode mode;
        station::LinkState link;
        int pollMs;  // 0: polling stopped
        bool serialTick, xmppTick;
        const char* caption;
        QColor colour;
    };
    // Server mode ticks the serial entry, as a serving copy still reads from the port, and Client
    // mode ticks the XMPP one. An invalid QColor means that the panel has no colour of its own.
    const Case cases[] = {
        {station::ConnectionMode::Idle, station::LinkState::Disconnected, 0, false, false,
         "Rozłączony", QColor()},
        {station::ConnectionMode::Serial, station::LinkState::Error, 0, true, false, "Błąd",
         vcl::clRed},
        {station::ConnectionMode::Serial, station::LinkState::Connected, 250, true, false,
         "Połączony", vcl::clLime},
        {station::ConnectionMode::Server, station::LinkState::Connected, 0, true, false,
         "Połączony", vcl::clLime},
        {station::ConnectionMode::Client, station::LinkState::Disconnected, 1000, false, true,
         "Rozłączony", QColor()},
    };
    for (const Case& c : cases) {
        // The model is changed directly, with no port or session involved, so whatever the window
        // shows came from following the model.
        model.setMode(c.mode);
        model.setLinkState(c.link);
        if (c.pollMs)
            model.startPolling(c.pollMs, false);
        else
            model.stopPolling();
        // The loop variable is a reference into the array, so the pointer difference is the row
        // number. A copy would break this.
        const int i = static_cast<int>(&c - cases);
        EXPECT_EQ(form.SerialMode->isChecked(), c.serialTick) << i;
        EXPECT_EQ(form.XMPPMode->isChecked(), c.xmppTick) << i;
        EXPECT_EQ(form.PlCon->caption(), QString::fromUtf8(c.caption)) << i;
        EXPECT_EQ(form.PlCon->color(), c.colour) << i;
        EXPECT_EQ(form.Timer1->isActive(), c.pollMs != 0) << i;
        if (c.pollMs) {
            EXPECT_EQ(form.Timer1->interval(), c.pollMs) << i;
        }
    }
    // The last row left polling on at 1000 ms. Stopping it leaves only the polls applied by hand
    // below.
    model.stopPolling();

    // Readings: a value, no value, and a table that did not change, which
    // leaves the labels alone.
    model.setMode(station::ConnectionMode::Serial);
    QLabel* temp = form.monitors[0].gauges[0].valueLabel;
    ASSERT_NE(temp, nullptr);
    // Two bytes per gauge, low byte first. The third pair, 0xFFFF, stands for no value, so that
    // gauge's label stays empty.
    model.applyPoll(station::PollResult::Payload({0x67, 0xC2, 0x80, 0x82, 0xFF, 0xFF}));
    EXPECT_EQ(temp->text(), QStringLiteral(" 21.5"));
    EXPECT_EQ(form.monitors[0].gauges[2].valueLabel->text(), QString());
    // A text the form would not write itself shows whether the next poll touches the label.
    temp->setText(QStringLiteral("marker"));
    model.applyPoll(station::PollResult::Payload({0x67, 0xC2, 0x80, 0x82, 0xFF, 0xFF}));
    EXPECT_EQ(temp->text(), QStringLiteral("marker")) << "an unchanged value was repainted";
    // The low byte goes from 0x67 to 0x68, one raw step, which is 0.1 on the display. The changed
    // value must replace the marker.
    model.applyPoll(station::PollResult::Payload({0x68, 0xC2, 0x80, 0x82, 0xFF, 0xFF}));
    EXPECT_EQ(temp->text(), QStringLiteral(" 21.6"));
    model.clearReadings();
    EXPECT_EQ(temp->text(), QString());
    // Clearing also has to take back the panel's colour, or an empty gauge would still look as if
    // it had a reading.
    EXPECT_EQ(form.monitors[0].gauges[0].panel->color(), vcl::clBtnFace());
    // A serving copy keeps readings for its feeds; its own gauges stay empty.
    model.setMode(station::ConnectionMode::Server);
    model.applyPoll(station::PollResult::Payload({0x67, 0xC2, 0x80, 0x82, 0xFF, 0xFF}));
    // Checks the model and the label separately: the reading is stored for the feeds while the
    // window's own gauge shows nothing.
    EXPECT_TRUE(model.readings()[0][0].present);
    EXPECT_EQ(temp->text(), QString());
    EXPECT_TRUE(dialogs.boxes.empty());
}
