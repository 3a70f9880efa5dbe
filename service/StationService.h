// The station service: the program's core, with or without a window. It
// owns the serial link and its model, the radio set-up, the reconnect
// policies, the XMPP session's two roles (the server's command service
// and history, the client's polls), the remote model, the client's
// roster model and chart job, and the journal lines; it is driven by signals and timers only and
// says what needs saying through its Notifier. Every exchange on the station line goes through its
// gatekeeper (station::LineGate): the polls, the clients' state queries (shared), the relays, the
// history's own query, the feeds' wish for a fresh reading and the radio brackets. The main window
// is one view of it (it maps the models' signals to widgets and turns clicks into calls here); a
// copy with --headless runs it on a QCoreApplication with no window at all. Handlers are split by
// role: StationService.cpp (construction, settings, shut-down), ServiceSerial.cpp (the port and its
// reconnecting), ServiceRemote.cpp (the XMPP roles), ServiceServer.cpp (serving and the history).
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AttachedClients.h"
#include "ChartJob.h"
#include "ComPort.h"
#include "CommandService.h"
#include "DerivedModel.h"
#include "LineGate.h"
#include "LinkJournal.h"
#include "LinkModel.h"
#include "LogSource.h"
#include "Notifier.h"
#include "PageModel.h"
#include "Program.h"
#include "Radio.h"
#include "ReadingDemand.h"
#include "RemoteModel.h"
#include "RosterModel.h"
#include "SenderJournal.h"
#include "SerialReconnect.h"
#include "Settings.h"
#include "StationLink.h"
#include "StationSource.h"
#include "Timers.h"
#include "XmppSession.h"

class ClientSource;
class RoleSource;
namespace remote {
class GateStationAccess;
}
class SessionLogSource;
class ServiceChartHost;
class HistoryLogProvider;
class StationHistory;
class XmppReconnect;
class IniFile;

// XMPP server used when section `Account` names none.
inline constexpr const char* kDefaultXmppServer = settings::kServer.text;

class StationService : public QObject, public station::ReadingDemand {
    Q_OBJECT
  public:
    // `program`, `serial` and `notifier` outlive the service.
    StationService(ProgramObjects& program, ComPort& serial, Notifier& notifier,
                   QObject* parent = nullptr);
    ~StationService() override;

    // The models and parts, for views and feeds to observe.
    station::LinkModel& model() { return *model_; }
    RemoteModel& remote() { return *remote_; }
    // The client role's roster: the servers listed, the probes of a showing
    // and the rule for which server is chosen.
    roster::RosterModel& roster() { return *roster_; }
    station::StationLink& link() { return *link_; }
    // The one way onto the station line.
    station::LineGate& gate() { return *gate_; }
    // For the feeds (web page, MQTT): a reading no older than they need,
    // also while the copy serves and does not poll for itself. The reading
    // comes through the link model's readings and readingsChanged.
    station::ReadingDemand& readingDemand() { return *this; }
    void wantReadingWithin(std::chrono::milliseconds freshness) override;
    station::RadioSetup& radio() { return *radio_; }
    station::SerialReconnect& reconnect() { return *reconnect_; }
    XmppReconnect& xmppReconnect() { return *xmppReconnect_; }
    XmppSession& session() { return program_.Session(); }
    remote::CommandService& commands() { return *commands_; }
    ComPort& serial() { return serial_; }
    ProgramObjects& program() { return program_; }
    // The station history of a copy with the serial link (serving or not),
    // made on first use: its polls, and the state exchanges it serves,
    // give a sample a minute.
    StationHistory& history();
    // A chart from the chosen peer: polling pauses, its log is asked for and
    // the image downloaded (the chart window is its view).
    chart::ChartJob& chartJob() { return *chartJob_; }
    // The polling cycle's timer (the window's `Timer1`) and the serving
    // copy's half-second beat (`Timer2`).
    QTimer* pollTimer() const { return pollTimer_; }
    QTimer* serverTimer() const { return serverTimer_; }

    // Unattended use (started with --connect or --serve): a failed port is
    // opened again every ReconnectSeconds seconds, and its fault is left to
    // the journal and the status strip instead of a message box.
    void setUnattended(bool on);
    // Unattended use: serving as soon as the serial link is up.
    void setServeWhenLinked(bool serve) { serveWhenLinked_ = serve; }
    // Unattended use: signed in again after the XMPP server dropped the
    // connection or could not be reached, with a growing wait.
    void setXmppReconnect(bool on) { xmppReconnectOn_ = on; }
    // Unattended use: the server to poll, as if picked in the roster window
    // ("auto": the first server listed as soon as there is one; "" for the
    // user's choice).
    void setRemoteChoice(const std::string& jid) { roster_->setChoice(jid); }
    // Every chat message goes here first, in every role: true when it was
    // taken (the alarms' answers to a phone), and the command service never
    // sees it.
    using ChatFilter = std::function<bool(const QString& from, const QString& body)>;
    void setChatFilter(ChatFilter filter) { chatFilter_ = std::move(filter); }
    // How the host name is found (tests give their own).
    void setHostNameLookup(std::string (*lookup)()) { hostLookup_ = lookup; }

    // The data maps of the six pages: read (again) from the data-map
    // directory of section Main by loadPageMaps(), which warns when there
    // are none; the model keeps its maps then.
    PageModel& pageModel() { return *pages_; }
    // The values derived from the readings (page "Obliczone"): configured
    // from sections Derived and Station with every load of the maps, and
    // updated with every reading before any feed hears of it.
    derived::DerivedModel& derived() { return *derived_; }
    PageLoad loadPageMaps();

    // The radio modules' setting (section Main, HC12), stored at once.
    bool hc12() const { return hc12_; }
    void setHc12(bool on);

    // True while a connection is in force (the serial port open, or the
    // client role signed in or signing in again): the connecting menu
    // items wait, the disconnect one is offered.
    bool engaged() const { return engaged_; }
    // The radio channel may be chosen (the port is open with HC-12).
    bool channelSelectable() const { return channelSelectable_; }

    // The serial link: opened by hand (a run of reconnect tries starts
    // afresh), closed by hand or at the end, the port settings stored.
    void openSerial();
    void closeSerial();
    void storePortSettings();
    // One try of the reconnect policy: what is left of the failed port is
    // closed quietly and the port opened again; true when it is open.
    bool reopenSerial();
    // The user's choice of a radio channel (an item of the channel list).
    void setChannel(const std::string& channelName);

    // The remote roles: the client role signs in (false when it cannot:
    // no password); the server switch; signing off.
    bool startClient();
    void toggleServer();
    // A copy with the serial link that does not serve signs in only to send
    // its alarms (resource "Stacja/..."): no server presence, no "at+"
    // service, signed in again after a loss. Only with a stored password
    // (never a dialog); false when it cannot.
    bool signInForAlarms();
    bool alarmsOnly() const { return alarmsOnly_; }
    bool servesWhenLinked() const { return serveWhenLinked_; }
    void leaveXmpp();
    // Disconnects what the mode has open (the serial port, the session).
    void disconnectAll();
    // The client chooses a server again: polling waits until the choice
    // ends (the roster window closes).
    void chooseServer();
    void endServerChoice();
    bool choosingServer() const { return choosing_; }

    // One beat of the serving copy (Timer2): the light, the presence while
    // no client is attached, the history's own query.
    void serverBeat();

    // The resource this copy signs in with, from its mode, its serial link
    // and the machine's canonical host name.
    std::string xmppResource(const std::string& hostName) const;
    // The XMPP server the session connects to (section `Account`).
    const std::string& xmppHost() const { return xmppHost_; }

    // What the status strip says now (Polish; empty for nothing): the last
    // statusMessage or historyMessage, kept for a view made later (a port
    // that failed to open before the window was there).
    const std::string& statusText() const { return statusText_; }

    // Closes the port, stores its settings, signs off and closes the
    // history; once, at the end. Every step runs whatever the others do; a
    // step that fails is one journal line and never an exception.
    void shutDown();
    bool shutDownDone() const { return shutDown_; }
    // The stop could not store the port's settings (the program's exit
    // status says so).
    bool settingsLost() const { return settingsLost_; }

  Q_SIGNALS:
    void engagedChanged(bool engaged);
    void channelSelectableChanged(bool selectable);
    void hc12Changed(bool on);
    // The port was opened: the channel list is filled afresh.
    void serialOpened();
    // The port's name may have changed (settings read or edited).
    void portChanged();
    // The client wants a server chosen (the roster window opens) or the
    // choice is over (it closes).
    void serverChoiceChanged(bool choosing);
    // The history's one failure message, for the status strip.
    void historyMessage(const std::string& text);
    // Why a link failed or waits (Polish), for the status strip.
    void statusMessage(const std::string& text);

  private:
    void buildLink();
    void connectSession();
    void makeCommandService();
    void setEngaged(bool on);
    void setChannelSelectable(bool on);
    void showPollOutcome(station::PollOutcome outcome);

    // ServiceSerial.cpp
    void serialAfterOpen();
    void serialAfterClose();

    // ServiceRemote.cpp
    bool startXmpp();
    std::optional<std::string> accountPassword(const IniFile& config);
    void beginServerChoice();
    // The choice ends without starting the polls (the link went down).
    void cancelServerChoice();
    void pickRemoteAutomatically();
    void onConnected();
    void onSignedIn();
    void onSignInRefused();
    void onPresence(const QString& from, const QString& type);
    void onRosterChanged();
    void onRosterResult();
    void onMessage(const QString& from, const QString& body, const QStringList& delayStamps);
    void onDisconnected();
    void onSocketError(XmppSession::SocketErrorKind kind, const QString& detail);

    // ServiceServerWatch.cpp: the chosen server going away and coming back.
    void watchChosenServer();
    void onClientPolled(station::PollOutcome outcome);
    // The chosen server's presence said "unavailable": it is forgotten
    // (the roster model remembers it).
    void chosenServerGone(const std::string& fullJid);
    // The server that went away is listed again: it is chosen again.
    void chosenServerBack(const std::string& fullJid);
    // "host:port" of the connection attempt in force.
    std::string xmppTarget() const;

    // ServiceServer.cpp
    void startServing();
    void stopServing();
    // Every state exchange's outcome: the history's sample, and the link
    // model's readings while the copy does not poll for itself (serving:
    // the clients' queries keep them fresh for the feeds).
    void stateRead(const station::PollResult& result);
    void recordSample(const std::uint8_t* payload, int n);
    void recordReadings(const Readings& readings);
    // The pressure tendency and the rain sums start from the history's
    // last hours.
    void seedTendency();
    // A port fault met by an exchange that was not a poll (serving).
    void lineFault(const std::string& text);
    // The radio set-up is over: serve now (HC-12 with --serve), or sign in
    // anew when the channel the resource names has changed.
    void radioFinished();
    void ownStateQuery();
    void showHistoryMessage();
    // Keeps `text` as the status and says it (statusMessage).
    void setStatus(const std::string& text);

    ProgramObjects& program_;
    ComPort& serial_;
    Notifier& notifier_;
    QtTimers timers_;
    QTimer* pollTimer_ = nullptr;
    QTimer* serverTimer_ = nullptr;

    std::unique_ptr<PageModel> pages_;
    std::unique_ptr<derived::DerivedModel> derived_;
    std::unique_ptr<station::StationLink> link_;
    std::unique_ptr<station::LineGate> gate_;
    std::unique_ptr<station::GateSource> gateSource_;
    std::unique_ptr<station::LinkModel> model_;
    std::unique_ptr<RemoteModel> remote_;
    std::unique_ptr<roster::RosterModel> roster_;
    std::unique_ptr<station::RadioSetup> radio_;
    std::unique_ptr<station::SerialReconnect> reconnect_;
    std::unique_ptr<station::LinkJournal> linkJournal_;
    bool reopening_ = false;  // inside reopenSerial

    // Polls go the serial way or, in the client role, to the server copy.
    std::unique_ptr<ClientSource> clientSource_;
    std::unique_ptr<RoleSource> roleSource_;
    std::unique_ptr<SessionLogSource> logSource_;  // the chart job's log requests
    std::unique_ptr<ServiceChartHost> chartHost_;
    std::unique_ptr<chart::ChartJob> chartJob_;
    // The server role: the command service over the station access, and
    // the station history it answers log commands from.
    std::unique_ptr<remote::GateStationAccess> stationAccess_;
    std::unique_ptr<remote::CommandService> commands_;
    std::unique_ptr<remote::AttachedClients> attached_;
    std::unique_ptr<remote::SenderJournal> senderJournal_;
    std::unique_ptr<StationHistory> history_;
    std::unique_ptr<HistoryLogProvider> historyLogs_;
    std::unique_ptr<XmppReconnect> xmppReconnect_;

    std::string xmppHost_;
    quint16 xmppPort_ = 0;           // the attempt in force, from the session
    bool signedIn_ = false;          // since the last sign-in, until the link ends
    bool notAnswering_ = false;      // the chosen server missed four polls
    bool openFailureShown_ = false;  // the strip says why the port did not open
    bool hc12_ = false;
    bool engaged_ = false;
    bool channelSelectable_ = false;
    bool choosing_ = false;
    bool shutDown_ = false;
    bool settingsLost_ = false;
    std::string statusText_;
    bool serveWhenLinked_ = false;
    bool serveAfterRadio_ = false;  // --serve waits for the channel read
    std::string resourceChannel_;   // the channel the signed-in resource names
    bool xmppReconnectOn_ = false;
    std::string (*hostLookup_)() = nullptr;  // null: the system's canonical name
    ChatFilter chatFilter_;
    bool alarmsOnly_ = false;  // signed in (or signing in) only for the alarms
    std::uint64_t connectAttempt_ = 0;
};
