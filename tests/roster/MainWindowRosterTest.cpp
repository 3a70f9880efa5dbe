// The roster window as the main window builds it: a view of the service's
// roster model, which reads the engine's roster and probes through the
// engine as chat messages; a double-click picks the server polled.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit3.h"

TEST(MainWindowRoster, ReadsTheEngineRosterAndProbesThroughTheEngine) {
    TempWorkDir dir;
    ProgramObjects program;
    FakeXmppSocket socket;
    FakeTimers timers;
    program.session = std::make_unique<XmppSession>(socket, program.clock, &timers);
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);

    const std::string jid = "tarvel@example.org";
    program.Session().Engine().roster[jid].presences["Serwer/dom/ttyUSB0/C000"].status = "on";
    ASSERT_TRUE(form.service().roster().firstServer().has_value());
    EXPECT_EQ(form.service().roster().firstServer()->fullJid(), jid + "/Serwer/dom/ttyUSB0/C000");

    // Not signed in: the engine lets nothing out, though the list is built.
    form.FrRoster->open();
    EXPECT_EQ(form.FrRoster->LvRoster->topLevelItemCount(), 1);
    EXPECT_TRUE(socket.writes.empty());
    form.FrRoster->close();

    program.Session().Engine().authenticated = true;
    form.FrRoster->open();
    ASSERT_EQ(socket.writes.size(), 1u);
    const std::string& probe = socket.writes.front();
    EXPECT_NE(probe.find("to=\"" + jid + "\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("type=\"chat\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("<body>at+itworks?</body>"), std::string::npos) << probe;

    form.FrRoster->LvRoster->setCurrentItem(form.FrRoster->LvRoster->topLevelItem(0));
    form.FrRoster->LvRosterDblClick();
    EXPECT_EQ(form.remote().chosenServer(), jid + "/Serwer/dom/ttyUSB0/C000");
    EXPECT_FALSE(form.FrRoster->isVisible());
}
