// The main window as a view: each state of the remote model, set on the
// model alone, and what the status strip shows of it.
#include <gtest/gtest.h>

#include <functional>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "FakeTimers.h"
#include "MqttPublisher.h"
#include "TempWorkDir.h"
#include "Unit1.h"

namespace {

// Sets one remote state on a TForm1 built over fake port and dialogs, then compares the captions,
// colours and enabled flags of the strip's widgets. Each table row gets a new directory, program
// and window, so nothing carries over from the row before. The MQTT test works by steps instead:
// one publisher lives through the whole list, moved by signals the test emits on a silent
// transport and by hand-driven timers, and the panel's caption is read after each step.
struct ViewCase {
    const char* name;
    station::ConnectionMode mode;
    std::function<void(RemoteModel&)> set;
    QString server;  // PlServer's caption
    QColor serverColor;
    bool serverEnabled;
    QString remoteJid;  // PlRemoteJID's caption
    QString xmpp;       // PlXMPP's caption
};

}  // namespace

TEST(ModelView, TheStatusStripShowsTheRemoteModel) {
    const QString none;
    const ViewCase cases[] = {
        {"switch off", station::ConnectionMode::Serial,
         [](RemoteModel& r) { r.setServerSwitch(ServerSwitch::Off); },
         QStringLiteral("Włącz serwer"), vcl::clBtnFace(), true, none, none},
        {"serving, light on", station::ConnectionMode::Server,
         [](RemoteModel& r) {
             r.setServerSwitch(ServerSwitch::On);
             r.setServerLight(true);
             r.setXmppState(LinkState::Connected);
         },
         QStringLiteral("Wyłącz serwer"), vcl::clLime, true, none, QStringLiteral("Połączony")},
        {"serving a client", station::ConnectionMode::Server,
         [](RemoteModel& r) {
             r.setServerSwitch(ServerSwitch::On);
             r.attach("k@x/Klient/1");
         },
         QStringLiteral("Wyłącz serwer"), vcl::clBtnFace(), true, QStringLiteral("k@x/Klient/1"),
         none},
        {"client receiving", station::ConnectionMode::Client,
         [](RemoteModel& r) {
             // The chosen server fills the same PlRemoteJID caption that an attached client fills
             // in the serving row, while the bright light turns PlServer lime.
             r.setChosenServer("s@x/Serwer/a");
             r.setReceiveLight(ReceiveLight::Bright);
         },
         QStringLiteral("Odbiór danych..."), vcl::clLime, false, QStringLiteral("s@x/Serwer/a"),
         none},
        {"client between answers", station::ConnectionMode::Client,
         [](RemoteModel& r) { r.setReceiveLight(ReceiveLight::Dim); },
         QStringLiteral("Odbiór danych..."), vcl::clBtnFace(), false, none, none},
        {"signed out", station::ConnectionMode::Idle,
         [](RemoteModel& r) { r.setXmppState(LinkState::Disconnected); }, none, QColor(), false,
         none, QStringLiteral("Rozłączony")},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        ProgramObjects program;
        FakeComPort serial;
        FakeDialogs dialogs;
        TForm1 form(program, serial, dialogs);
        // The mode goes in before the row's own setters, because what PlServer shows depends on
        // both: a switch caption in the serial and server rows, a receive light in the client
        // rows.
        form.model().setMode(c.mode);
        c.set(form.remote());
        EXPECT_EQ(form.PlServer->caption(), c.server);
        EXPECT_EQ(form.PlServer->color(), c.serverColor);
        EXPECT_EQ(form.PlServer->isEnabled(), c.serverEnabled);
        EXPECT_EQ(form.PlRemoteJID->caption(), c.remoteJid);
        EXPECT_EQ(form.PlXMPP->caption(), c.xmpp);
    }
}

namespace {

// A broker connection that only does what the test says.
class ScriptedTransport : public mqtt::MqttTransport {
  public:
    // Requests are swallowed, so the publisher learns of a connection, a loss or a refusal from
    // the signals the test emits and from nowhere else.
    void open(mqtt::ConnectParams) override {}
    void close() override {}
    void publish(std::vector<mqtt::MqttMessage>) override {}
    void subscribe(const std::string&) override {}
};

}  // namespace

TEST(ModelView, TheMqttPanelShowsTheFeedOnlyWhenThereIsOne) {
    TempWorkDir dir;
    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 plain(program, serial, dialogs);
    // Without a feed the panel is not merely hidden, it does not exist, and PlRemoteJID keeps its
    // full width.
    EXPECT_EQ(plain.PlMqtt, nullptr);
    EXPECT_EQ(plain.PlRemoteJID->width(), 617);

    mqtt::MqttSettings settings;
    settings.host = "broker";
    settings.station = "stacja";
    settings.topic = "wiatrownik/stacja";
    ScriptedTransport transport;
    FakeTimers timers;
    // The clock reads the fake timers' own time, so Advance moves the due timers and the
    // publisher's idea of now together.
    mqtt::MqttPublisher feed(settings, "stacja", "", transport, timers,
                             [&] { return timers.NowMs(); });
    // The window above is still alive on the first program, so this one gets its own.
    ProgramObjects otherProgram;
    TForm1 form(otherProgram, serial, dialogs);
    form.showMqtt(feed);
    ASSERT_NE(form.PlMqtt, nullptr);
    EXPECT_EQ(form.PlMqtt->parentWidget(), form.PlStatus);
    // QRect::right() is left + width - 1, so the panel's last pixel column is 632 itself.
    EXPECT_EQ(form.PlMqtt->geometry().right(), 632);
    EXPECT_LT(form.PlRemoteJID->geometry().right(), form.PlMqtt->geometry().left());

    // The steps build on each other and can't be reordered: after the loss, 5000 ms of timer time
    // leave the caption as it was, and the refusal then replaces it.
    const std::pair<std::function<void()>, QString> steps[] = {
        {[] {}, QStringLiteral("MQTT: nieaktywne")},
        {[&] { feed.start(); }, QStringLiteral("MQTT: łączenie")},
        {[&] { Q_EMIT transport.connected(); }, QStringLiteral("MQTT: połączono")},
        {[&] { Q_EMIT transport.lost(QStringLiteral("x")); },
         QStringLiteral("MQTT: brak połączenia")},
        {[&] { timers.Advance(5000); }, QStringLiteral("MQTT: brak połączenia")},
        {[&] { Q_EMIT transport.refused(QStringLiteral("x")); },
         QStringLiteral("MQTT: odmowa logowania")},
    };
    for (const auto& [step, caption] : steps) {
        step();
        EXPECT_EQ(form.PlMqtt->caption(), caption);
    }
}
