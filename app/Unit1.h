// The main window: menus, status strip, mode flags and the handlers that
// switch between the application's states. Handlers are split by role:
// Unit1.cpp (start-up, shut-down, menus), Unit1Serial.cpp (the serial
// port and its reconnecting), Unit1Polling.cpp (the polling cycle),
// Unit1Radio.cpp (HC-12).
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ComPort.h"
#include "CommandService.h"
#include "Dialogs.h"
#include "LineGate.h"
#include "LinkJournal.h"
#include "LinkModel.h"
#include "Program.h"
#include "Radio.h"
#include "Readings.h"
#include "SerialReconnect.h"
#include "StationLink.h"
#include "StationSource.h"
#include "Timers.h"
#include "VclWidgets.h"
#include "XmppSession.h"

class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTcpSocket;
class TFmChart;
class TFmDataMaps;
class TFrRoster;
class ChartWindowHost;
class SessionLogSource;
class HistoryLogProvider;
class StationHistory;
class FunctionStationAccess;
class ClientSource;
class RoleSource;
class XmppReconnect;
class IniFile;

// XMPP server used when section `Account` names none.
inline constexpr const char* kDefaultXmppServer = "jabber.org";

using LinkState = station::LinkState;

// Paints a status panel for a link state.
void ShowLinkState(vcl::Panel* panel, LinkState state);

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    TForm1(ProgramObjects& program, ComPort& serial, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, named as in the form.
    QTabWidget* PageControl1 = nullptr;
    vcl::Panel* PlStatus = nullptr;
    vcl::Panel* PlRemoteJID = nullptr;
    QLabel* LbCon = nullptr;
    vcl::Panel* PlCon = nullptr;
    QLabel* LbSelChan = nullptr;
    QComboBox* CbSelChan = nullptr;
    vcl::Panel* PlServer = nullptr;
    QLabel* LbXMPP = nullptr;
    vcl::Panel* PlXMPP = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    // The session's socket; null when the session runs over a double.
    QTcpSocket* XMPPSocket = nullptr;

    // MainMenu1. `Connect` and the two top items are submenus; their
    // actions enable and disable them.
    QMenu* ConnectionMenu = nullptr;
    QMenu* ConnectMenu = nullptr;
    QMenu* KonfiguracjaMenu = nullptr;
    QAction* Connection = nullptr;
    QAction* Connect = nullptr;
    QAction* SerialMode = nullptr;
    QAction* XMPPMode = nullptr;
    QAction* Disconnect = nullptr;
    QAction* HC12 = nullptr;
    QAction* Konfiguracja1 = nullptr;
    QAction* PortCOM = nullptr;
    QAction* DataMaps = nullptr;

    // The secondary windows, created after the main window in this order.
    TFrRoster* FrRoster = nullptr;
    TFmChart* FmChart = nullptr;
    TFmDataMaps* FmDataMaps = nullptr;

    ComPort& Serial;

    // Start-up and shut-down.
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void DisconnectClick();
    void DataMapsClick();
    void HC12Click();

    // Remote roles (Unit1Remote.cpp). The XMPPSocket* and XMPP* handlers
    // answer the session's signals; together the XMPP* ones are what a read
    // of the socket leads to.
    void XMPPModeClick();
    void PlServerClick();
    void PlRemoteJIDClick();
    void Timer2Timer();
    void XMPPSocketConnect();
    void XMPPAuthSuccess();
    void XMPPAuthFail();
    void XMPPPresence(const QString& from, const QString& type);
    void XMPPRosterChanged();
    void XMPPRosterResult();
    void XMPPMessage(const QString& from, const QString& body);
    void XMPPSocketDisconnect();
    void XMPPSocketError(XmppSession::SocketErrorKind kind, const QString& detail = {});
    XmppSession& Session();
    // The server role's station access (Unit1Server.cpp): a state query and
    // a relayed text command on the serial link, each answered once.
    void ServerQueryState(remote::StationAccess::StateDone done);
    void ServerRelay(const std::string& name, remote::StationAccess::RelayDone done);
    remote::CommandService& Commands() { return *commands_; }
    // The resource this copy signs in with, from its mode, its serial link
    // and the machine's canonical host name.
    std::string XmppResource(const std::string& hostName) const;
    // How the host name is found (tests give their own).
    void setHostNameLookup(std::string (*lookup)()) { hostLookup_ = lookup; }

    // Unattended use: the server to poll, as if picked in the roster window
    // ("auto": the first server row as soon as there is one; "" for the
    // user's choice), and serving as soon as the serial link is up.
    void setRemoteChoice(const std::string& jid) { remoteChoice_ = jid; }
    void setServeWhenLinked(bool serve) { serveWhenLinked_ = serve; }
    // Unattended use: signed in again after the XMPP server dropped the
    // connection or could not be reached, with a growing wait.
    void setXmppReconnect(bool on) { xmppReconnectOn_ = on; }
    XmppReconnect& xmppReconnect() { return *xmppReconnect_; }

    // Serial port.
    void SerialModeClick();
    void SerialAfterOpen();
    void CloseSerialPort();
    void SerialAfterClose();
    // One try of the reconnect policy: what is left of the failed port is
    // closed quietly and the port opened again; true when it is open.
    bool ReopenSerialPort();
    void PortCOMClick();

    // Polling cycle.
    void Timer1Timer();

    // Chart button of a gauge clicked: `command` is the button's chart log
    // command ("log1h", "log12h").
    void ChartButtonClick(Gauge& gauge, const std::string& command);

    // Radio modules.
    void FillChannelList();
    void RadioSetupAfterOpen();
    void CbSelChanChange(int index);

    // The state behind the window: mode, link state, polling, readings.
    station::LinkModel& model() { return *model_; }
    station::StationLink& link() { return *link_; }
    station::RadioSetup& radio() { return *radio_; }
    station::SerialReconnect& reconnect() { return *reconnect_; }
    // Unattended use (started with --connect or --serve): a failed port is
    // opened again every ReconnectSeconds seconds, and its fault is left to
    // the journal and the status panel instead of a message box.
    void setUnattended(bool on);
    // Sets the menu ticks from the model's mode.
    void ShowMode();

    // The XMPP server the client socket connects to (section `Account`).
    const std::string& xmppHost() const { return xmppHost_; }
    int xmppPort() const { return xmppPort_; }

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildWidgets();
    void buildMenu();
    void ShowPortName();
    // Builds the tab pages from the data-map directory.
    void ScanPages();
    // Signs off from the XMPP account.
    void LeaveXmpp();
    void ConnectSession();
    // Connects with the account of section `Account`; false (after saying
    // why) when there is no password to connect with.
    bool StartXmpp();
    std::optional<std::string> AccountPassword(const IniFile& config);
    void ShowRoster();
    void PickRemoteAutomatically();
    // The server role is in force: the serial link is up and PlServer is
    // its switch.
    bool serverRole() const;
    void MakeCommandService();
    // Signed in as the server: who may command, and the history.
    void StartServing();
    void StopServing();
    // The history's one failure message, on the status strip.
    void ShowHistoryMessage();
    // A sample of a state reading into the history, when one is due.
    void RecordSample(const std::uint8_t* payload, int n);
    // The server's own state query once a minute, when the history needs it.
    void OwnStateQuery();

    ProgramObjects& program_;
    Dialogs& dialogs_;
    bool activated_ = false;
    bool destroyed_ = false;
    // What the chart window sees of this window: PlRemoteJID and Timer1.
    std::unique_ptr<ChartWindowHost> chartHost_;
    // The chart window's log requests, over the session.
    std::unique_ptr<SessionLogSource> logSource_;
    // The station link and the model the window shows.
    void buildLink();
    void paintReadings();
    void showPollOutcome(station::PollOutcome outcome);
    QtTimers timers_;
    std::unique_ptr<station::StationLink> link_;
    std::unique_ptr<station::LineGate> gate_;
    std::unique_ptr<station::SerialSource> serialSource_;
    std::unique_ptr<station::LinkModel> model_;
    std::unique_ptr<station::RadioSetup> radio_;
    std::unique_ptr<station::SerialReconnect> reconnect_;
    std::unique_ptr<station::LinkJournal> linkJournal_;
    bool reopening_ = false;  // inside ReopenSerialPort
    Readings shown_{};        // what the gauges show now
    // Polls go the serial way or, in the client role, to the server copy.
    std::unique_ptr<ClientSource> clientSource_;
    std::unique_ptr<RoleSource> roleSource_;
    // The server role: the command service over the window's station
    // access, and the station history it answers log commands from.
    std::unique_ptr<FunctionStationAccess> stationAccess_;
    std::unique_ptr<remote::CommandService> commands_;
    std::unique_ptr<StationHistory> history_;
    std::unique_ptr<HistoryLogProvider> historyLogs_;
    std::string xmppHost_;
    int xmppPort_ = 5222;
    bool serverBlink_ = false;  // Timer2's light
    std::string remoteChoice_;
    bool serveWhenLinked_ = false;
    std::string (*hostLookup_)() = nullptr;  // null: the system's canonical name
    std::uint64_t connectAttempt_ = 0;
    std::unique_ptr<XmppReconnect> xmppReconnect_;
    bool xmppReconnectOn_ = false;
};
