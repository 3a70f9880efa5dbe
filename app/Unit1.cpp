// Main window: construction of its controls and menus, start-up,
// activation, shut-down and the menu handlers that belong to no link.
#include "Unit1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>

#include "Gauges.h"
#include "Guard.h"
#include "IniFile.h"
#include "SerialSettings.h"
#include "StatusLine.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

namespace {

const QString kArial = QStringLiteral("Arial");

// A label of the status strip: centred, fixed size, Arial 15 px bold blue.
QLabel* StripLabel(QWidget* parent, const QString& text, int left, int top, int w, int h) {
    // The parent owns the label, so callers keep a plain pointer and never delete it.
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // LbCon shows the port's name
    label->setText(text);
    label->setGeometry(left, top, w, h);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(vcl::PixelFont(kArial, 15, true));
    vcl::SetTextColor(label, vcl::clBlue);
    return label;
}

}  // namespace

// Paints both PlCon and PlXMPP. Each case sets enabled state, caption and colour together, so a
// state can be painted over any earlier one, the yellow of ShowSigningIn included.
void ShowLinkState(vcl::Panel* panel, LinkState state) {
    switch (state) {
        case LinkState::Disconnected:
            panel->setEnabled(false);
            panel->setCaption(QStringLiteral("Rozłączony"));
            panel->setColor(QColor());  // the parent's colour again
            break;
        case LinkState::Error:
            panel->setEnabled(true);
            panel->setCaption(QStringLiteral("Błąd"));
            panel->setColor(vcl::clRed);
            break;
        case LinkState::Connected:
            panel->setEnabled(true);
            panel->setCaption(QStringLiteral("Połączony"));
            panel->setColor(vcl::clLime);
            break;
    }
}

// Signing in is no LinkState of its own, so nothing here takes the yellow away: watchRemote calls
// ShowLinkState when the sign-in ends.
void ShowSigningIn(vcl::Panel* panel) {
    panel->setEnabled(true);
    panel->setCaption(QString::fromUtf8(kSigningInCaption));
    panel->setColor(vcl::clYellow);
}

// The service is borrowed: ownService_ stays null, and the reset in the destructor then does
// nothing.
TForm1::TForm1(StationService& service, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      Serial(service.serial()),
      service_(&service),
      program_(service.program()),
      dialogs_(dialogs) {
    construct();
}

// Members are initialised in the order the class declares them, so ownService_ must stay declared
// before service_, which takes its pointer. The new service gets the parameters, since program_
// and dialogs_ are not bound yet at that point.
TForm1::TForm1(ProgramObjects& program, ComPort& serial, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      Serial(serial),
      ownService_(std::make_unique<StationService>(program, serial, dialogs)),
      service_(ownService_.get()),
      program_(program),
      dialogs_(dialogs) {
    construct();
}

// The order matters. FormCreate writes to widgets and menu actions, so both builders run first;
// watchRemote connects to FrRoster, so the windows exist before it. ShowService comes last because
// the signals report only later changes, and the state the service already has must be painted
// once by hand.
void TForm1::construct() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wiatrownik ver. 1.1"));
    setFont(vcl::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    buildWidgets();
    buildMenu();
    FormCreate();
    // The window opens centred on its screen.
    adjustSize();
    // A window 649 pixels wide gets its left edge 324 pixels left of the centre of the available
    // area. With no screen the position is left to the system.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FrRoster = new TFrRoster(service_->roster(), remote(), this);
    FmChart = new TFmChart(service_->chartJob(), this);
    FmDataMaps = new TFmDataMaps(dialogs_, this);
    // Saved maps are read again by the service; the page model's change then reaches showPages,
    // which rebuilds the tabs.
    FmDataMaps->onSaved = [this] { service_->loadPageMaps(); };
    watchPages();
    watchLink();
    watchRemote();
    ShowService();
}

// Runs FormDestroy only when no close event did so before. The children deleted by hand cannot
// wait for Qt, which deletes child widgets after this class's members, ownService_ among them, are
// gone.
TForm1::~TForm1() {
    if (!destroyed_) FormDestroy();
    // The two windows are views of the service's roster model and chart
    // job: gone before the window's own service is.
    delete FmChart;
    FmChart = nullptr;
    delete FrRoster;
    FrRoster = nullptr;
    // Qt would drop these connections too, but only in the base destructor, when the members the
    // handlers use no longer exist. A borrowed service lives on and may still emit.
    service_->disconnect(this);
    service_->model().disconnect(this);
    service_->remote().disconnect(this);
    service_->pageModel().disconnect(this);
    ownService_.reset();
}

// Lays the controls out at fixed pixel positions; the client area never changes size, so no layout
// is needed. Controls that depend on a link start disabled and are enabled by the handlers of
// watchLink and watchRemote.
void TForm1::buildWidgets() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(649, 393);
    setCentralWidget(client);
    // Fixed size, no maximise: only the system menu and minimise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // Its tabs wrap into rows, so six pages with long names all fit.
    PageControl1 = new vcl::PageControl(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 633, 289);
    PageControl1->setFont(vcl::PixelFont(kArial, 13, true));
    PageControl1->setDocumentMode(true);  // flat tabs
    // Hidden at first, as there are no pages before the first activation.
    PageControl1->setVisible(false);

    PlStatus = new vcl::Panel(client);
    PlStatus->setObjectName(QStringLiteral("PlStatus"));
    // The strip fills the bottom 88 pixels: it starts at 393 - 88 = 305, which leaves 8 pixels
    // under the tabs, whose lower edge is 8 + 289 = 297.
    PlStatus->setGeometry(0, 393 - 88, 649, 88);
    PlStatus->setBevel(vcl::Panel::Bevel::Lowered);

    LbStatus = new StatusLine(PlStatus);
    LbStatus->setObjectName(QStringLiteral("LbStatus"));
    LbStatus->setGeometry(16, 64, 617, 20);
    LbStatus->setFont(vcl::PixelFont(kArial, 13));
    vcl::SetTextColor(LbStatus, vcl::clNavy);

    PlRemoteJID = new vcl::Panel(PlStatus);
    PlRemoteJID->setObjectName(QStringLiteral("PlRemoteJID"));
    // showMqtt takes its panel's width and a gap from this row: 617 - 160 - 6 = 451 pixels remain
    // once the MQTT panel is there.
    PlRemoteJID->setGeometry(16, 6, 617, 24);
    PlRemoteJID->setCursor(Qt::PointingHandCursor);
    PlRemoteJID->setFont(vcl::PixelFont(QStringLiteral("MS Sans Serif"), 16));
    vcl::SetTextColor(PlRemoteJID, vcl::clBlue);
    PlRemoteJID->setBevel(vcl::Panel::Bevel::Lowered);
    // Becomes clickable when XMPP connects in client mode, and is disabled again when the service
    // is no longer engaged.
    PlRemoteJID->setEnabled(false);

    LbCon = StripLabel(PlStatus, QString(), 12, 36, 60, 25);
    LbCon->setObjectName(QStringLiteral("LbCon"));

    PlCon = new vcl::Panel(PlStatus);
    PlCon->setObjectName(QStringLiteral("PlCon"));
    PlCon->setGeometry(72, 36, 89, 25);
    PlCon->setFont(vcl::PixelFont(kArial, 13));
    vcl::SetTextColor(PlCon, vcl::clNavy);
    PlCon->setBevel(vcl::Panel::Bevel::Lowered, vcl::Panel::Bevel::Lowered);

    LbSelChan = StripLabel(PlStatus, QStringLiteral("Kanał"), 168, 36, 56, 25);
    LbSelChan->setObjectName(QStringLiteral("LbSelChan"));

    CbSelChan = new QComboBox(PlStatus);
    CbSelChan->setObjectName(QStringLiteral("CbSelChan"));
    CbSelChan->setGeometry(224, 36, 73, 25);
    CbSelChan->setFont(vcl::PixelFont(kArial, 16));
    vcl::SetTextColor(CbSelChan, vcl::clNavy);
    // Follows the service's channelSelectable state; FillChannelList supplies the items.
    CbSelChan->setEnabled(false);
    // Only the user's choice changes the channel; choosing by program does not.
    connect(CbSelChan, &QComboBox::activated, this,
            Guard<int>(dialogs_, [this](int index) { CbSelChanChange(index); }));

    PlServer = new vcl::Panel(PlStatus);
    PlServer->setObjectName(QStringLiteral("PlServer"));
    PlServer->setGeometry(340, 36, 145, 24);
    PlServer->setCursor(Qt::PointingHandCursor);
    vcl::SetTextColor(PlServer, vcl::clNavy);
    PlServer->setBevel(vcl::Panel::Bevel::Raised);
    // PaintServerPanel enables it whenever the server switch is not Unavailable.
    PlServer->setEnabled(false);

    LbXMPP = StripLabel(PlStatus, QStringLiteral("XMPP"), 490, 36, 54, 25);
    LbXMPP->setObjectName(QStringLiteral("LbXMPP"));

    PlXMPP = new vcl::Panel(PlStatus);
    PlXMPP->setObjectName(QStringLiteral("PlXMPP"));
    PlXMPP->setGeometry(544, 36, 89, 25);
    PlXMPP->setFont(vcl::PixelFont(kArial, 13));
    vcl::SetTextColor(PlXMPP, vcl::clNavy);
    PlXMPP->setBevel(vcl::Panel::Bevel::Lowered, vcl::Panel::Bevel::Lowered);

    // The timers are the service's; the window only copies the pointers and must not delete them.
    Timer1 = service_->pollTimer();
    Timer2 = service_->serverTimer();
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Adds one item whose click calls a member function of this window through Guard. The handler
    // is captured by value because the connection outlives this call.
    auto action = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this,
                Guard(dialogs_, [this, handler] { (this->*handler)(); }));
        return a;
    };

    ConnectionMenu = bar->addMenu(QStringLiteral("Połączenie"));
    Connection = ConnectionMenu->menuAction();
    Connection->setObjectName(QStringLiteral("Connection"));
    ConnectMenu = ConnectionMenu->addMenu(QStringLiteral("Połącz"));
    Connect = ConnectMenu->menuAction();
    Connect->setObjectName(QStringLiteral("Connect"));
    SerialMode = action(ConnectMenu, "SerialMode", QStringLiteral("Port szeregowy"),
                        &TForm1::SerialModeClick);
    // A checkable action flips its own tick before the handler runs, so the tick may disagree with
    // the model; ShowMode sets it right from the model's mode.
    SerialMode->setCheckable(true);
    XMPPMode = action(ConnectMenu, "XMPPMode", QStringLiteral("XMPP"), &TForm1::XMPPModeClick);
    XMPPMode->setCheckable(true);
    Disconnect =
        action(ConnectionMenu, "Disconnect", QStringLiteral("Rozłącz"), &TForm1::DisconnectClick);
    // ShowEngaged keeps this the opposite of Connect: one is enabled while the other is not.
    Disconnect->setEnabled(false);
    HC12 = action(ConnectionMenu, "HC12", QStringLiteral("HC-12"), &TForm1::HC12Click);
    HC12->setCheckable(true);

    KonfiguracjaMenu = bar->addMenu(QStringLiteral("Konfiguracja"));
    Konfiguracja1 = KonfiguracjaMenu->menuAction();
    Konfiguracja1->setObjectName(QStringLiteral("Konfiguracja1"));
    PortCOM =
        action(KonfiguracjaMenu, "PortCOM", QStringLiteral("Port COM"), &TForm1::PortCOMClick);
    DataMaps =
        action(KonfiguracjaMenu, "DataMaps", QStringLiteral("Mapy danych"), &TForm1::DataMapsClick);
}

// Needs the widgets and the menu, and copies the service's present settings onto them. Ticking
// HC12 by program emits no triggered signal, so HC12Click does not run and nothing is written
// back.
void TForm1::FormCreate() {
    ShowLinkState(PlCon, model().linkState());
    PortCOM->setEnabled(true);
    // The service read the port's settings and the radio setting.
    ShowPortName();
    HC12->setChecked(service_->hc12());
}

// Activation arrives each time the window gains focus; FormActivate lets only the first one
// through.
bool TForm1::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Guard(dialogs_, [this] { FormActivate(); })();
    return QMainWindow::event(e);
}

void TForm1::FormActivate() {
    if (activated_) return;
    // Set before ScanPages, because showPages returns at once while the flag is false and the
    // first pages would not be built.
    activated_ = true;
    ScanPages();
}

void TForm1::closeEvent(QCloseEvent* e) {
    // The shut-down runs before the base class handles the close; the flag keeps a second close
    // from repeating it.
    if (!destroyed_) Guard(dialogs_, [this] { FormDestroy(); })();
    QMainWindow::closeEvent(e);
}

void TForm1::FormDestroy() {
    // Set first, so that neither a later close nor the destructor comes here again, even if the
    // shut-down throws.
    destroyed_ = true;
    // A service already shut down elsewhere is left alone, and no box appears.
    if (service_->shutDownDone()) return;
    service_->shutDown();
    // Closed by the user, who may not read the journal: the box says it.
    if (service_->settingsLost())
        dialogs_.error("Nie zapisano ustawień portu w pliku " + ConfigPortPath() +
                       " (szczegóły w dzienniku)");
}

void TForm1::ShowPortName() {
    // A device path does not fit the label: it shows the device's own name
    // (ttyUSB0 for /dev/ttyUSB0) and the whole path as its tooltip.
    const QString port = QString::fromStdString(Serial.port());
    // Only a name that begins with a slash is cut; one such as COM3 is shown whole.
    LbCon->setText(port.startsWith(QLatin1Char('/')) ? port.section(QLatin1Char('/'), -1) : port);
    vcl::SetPlainToolTip(LbCon, port);
}

void TForm1::ShowStatusMessage(const std::string& text) {
    LbStatus->setMessage(QString::fromStdString(text));
}

void TForm1::DisconnectClick() {
    // No widget is touched here: the new state comes back through the signals connected in
    // watchLink and watchRemote.
    service_->disconnectAll();
}

void TForm1::DataMapsClick() {
    // Saving in this modal window calls the onSaved handler set in construct.
    dialogs_.execModal(*FmDataMaps);
}

void TForm1::HC12Click() {
    // The action has already inverted its own tick mark; the service
    // stores the new state.
    service_->setHc12(HC12->isChecked());
}
