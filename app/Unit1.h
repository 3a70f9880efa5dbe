// The main window: a view and controller of the station service. It maps
// the service's models to its menus, status strip and pages, and turns
// menu and panel clicks into calls on the service. Handlers are split by
// role: Unit1.cpp (construction, start-up, shut-down, menus), Unit1Link.cpp
// (the link model's and the service's state on the widgets),
// Unit1Remote.cpp (the remote model on the status strip, the roster
// window), Unit1Serial.cpp (the port menus), Unit1Pages.cpp (the tab pages
// and the chart button), Unit1Radio.cpp (the HC-12 channel box),
// Unit1Mqtt.cpp (the MQTT panel).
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
#include "Dialogs.h"
#include "LinkModel.h"
#include "Monitor.h"
#include "Program.h"
#include "Readings.h"
#include "StationService.h"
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
class StatusLine;
struct Gauge;
namespace mqtt {
class MqttPublisher;
}

using LinkState = station::LinkState;

// Paints a status panel for a link state.
void ShowLinkState(vcl::Panel* panel, LinkState state);
// Paints PlXMPP while the XMPP account signs in.
inline constexpr const char* kSigningInCaption = "Łączenie...";
void ShowSigningIn(vcl::Panel* panel);
// Paints PlRemoteJID after the client's choice of a server: the JID shown
// (the chosen server, or the client served last), white while one is chosen.
void PaintChosenServer(vcl::Panel* panel, const RemoteModel& remote);
// Paints PlServer: the server switch and its light, or the client role's
// receiving light.
void PaintServerPanel(vcl::Panel* panel, const RemoteModel& remote);

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // A view of `service`, which outlives the window.
    TForm1(StationService& service, Dialogs& dialogs, QWidget* parent = nullptr);
    // A window with a service of its own over `program` and `serial` (the
    // window tests).
    TForm1(ProgramObjects& program, ComPort& serial, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, named as in the form.
    QTabWidget* PageControl1 = nullptr;
    vcl::Panel* PlStatus = nullptr;
    // The strip's message (why a link failed or waits, hints), on a line
    // of its own under the strip's panels.
    StatusLine* LbStatus = nullptr;
    vcl::Panel* PlRemoteJID = nullptr;
    QLabel* LbCon = nullptr;
    vcl::Panel* PlCon = nullptr;
    QLabel* LbSelChan = nullptr;
    QComboBox* CbSelChan = nullptr;
    vcl::Panel* PlServer = nullptr;
    QLabel* LbXMPP = nullptr;
    vcl::Panel* PlXMPP = nullptr;
    // The MQTT feed's state; only when section Mqtt enables the feed.
    vcl::Panel* PlMqtt = nullptr;
    // The service's polling timer and the serving copy's beat.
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

    // The widgets of the six pages, built from the service's page maps.
    Monitors monitors{};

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

    // Remote roles.
    void XMPPModeClick();
    void PlServerClick();
    void PlRemoteJIDClick();
    XmppSession& Session() { return service_->session(); }

    // Serial port.
    void SerialModeClick();
    void PortCOMClick();

    // Chart button of a gauge clicked: `command` is the button's chart log
    // command ("log1h", "log12h").
    void ChartButtonClick(Gauge& gauge, const std::string& command);

    // Radio modules.
    void FillChannelList();
    void CbSelChanChange(int index);

    // The service behind the window and its parts.
    StationService& service() { return *service_; }
    station::LinkModel& model() { return service_->model(); }
    RemoteModel& remote() { return service_->remote(); }
    // Sets the menu ticks from the model's mode.
    void ShowMode();
    // Adds the MQTT panel to the status strip and shows `feed`'s state on it.
    void showMqtt(const mqtt::MqttPublisher& feed);

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void construct();
    void buildWidgets();
    void buildMenu();
    void ShowPortName();
    void ShowStatusMessage(const std::string& text);
    // The tab pages at the first activation: from the service's page model,
    // which reads the data-map directory if nobody had it read yet.
    void ScanPages();
    // The tab pages follow the page model: built anew when it changes.
    void watchPages();
    void showPages();
    void showDerivedPage();
    // The view: the models' state on the widgets (Unit1Link.cpp,
    // Unit1Remote.cpp).
    void watchLink();
    // Shows the service's state as it is when the window is made.
    void ShowService();
    void watchRemote();
    void paintReadings();
    void ShowEngaged(bool engaged);
    void ShowServerPanel();
    void ShowRemoteJid();
    void ShowServerChoice(bool choosing);

    std::unique_ptr<StationService> ownService_;  // the window tests' own
    StationService* service_ = nullptr;
    ProgramObjects& program_;
    Dialogs& dialogs_;
    bool activated_ = false;
    bool destroyed_ = false;
    Readings shown_{};  // what the gauges show now
    // The derived values' tab "Obliczone", in the first free page slot
    // (none: -1), and the maps the gauges are painted with, its own in it.
    int derivedSlot_ = -1;
    PageMaps paintMaps_{};
};
