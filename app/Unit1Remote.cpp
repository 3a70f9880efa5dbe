// Main window: the remote model on the status strip (PlRemoteJID, PlServer,
// PlXMPP), the roster window, and the remote menu item and panel clicks.
#include <QTcpSocket>

#include "Guard.h"
#include "Unit1.h"
#include "Unit3.h"

namespace {
const char* const kServerOn = "Włącz serwer";
const char* const kServerOff = "Wyłącz serwer";
}  // namespace

void TForm1::watchRemote() {
    RemoteModel& r = remote();
    XMPPSocket = Session().Socket();
    if (XMPPSocket) XMPPSocket->setObjectName(QStringLiteral("XMPPSocket"));
    connect(&r, &RemoteModel::xmppStateChanged, this, [this](station::LinkState state) {
        ShowLinkState(PlXMPP, state);
        // The chosen server's panel is a button of the client role.
        if (state == LinkState::Connected && model().clientMode()) PlRemoteJID->setEnabled(true);
    });
    // While it signs in, PlXMPP says so; its outcome paints the state again.
    connect(&r, &RemoteModel::signingInChanged, this, [this](bool on) {
        if (on)
            ShowSigningIn(PlXMPP);
        else
            ShowLinkState(PlXMPP, remote().xmppState());
    });
    connect(&r, &RemoteModel::serverSwitchChanged, this, [this] { ShowServerPanel(); });
    connect(&r, &RemoteModel::serverLightChanged, this, [this] { ShowServerPanel(); });
    connect(&r, &RemoteModel::receiveLightChanged, this, [this] { ShowServerPanel(); });
    connect(&r, &RemoteModel::chosenServerChanged, this,
            [this] { PaintChosenServer(PlRemoteJID, remote()); });
    connect(&r, &RemoteModel::servedLastChanged, this, [this] { ShowRemoteJid(); });
    connect(&r, &RemoteModel::roleChanged, this, [this] { ShowRemoteJid(); });
    connect(service_, &StationService::engagedChanged, this, [this](bool engaged) {
        if (!engaged) PlRemoteJID->setEnabled(false);
    });
    connect(service_, &StationService::serverChoiceChanged, this,
            [this](bool choosing) { ShowServerChoice(choosing); });

    connect(PlServer, &vcl::Panel::clicked, this, Guard(dialogs_, [this] { PlServerClick(); }));
    connect(PlRemoteJID, &vcl::Panel::clicked, this,
            Guard(dialogs_, [this] { PlRemoteJIDClick(); }));
    // The roster window is shown without a nested loop; the choice ends
    // once it is closed, whether a server was picked or not.
    connect(FrRoster, &QDialog::finished, this,
            Guard<int>(dialogs_, [this](int) { service_->endServerChoice(); }));
}

void TForm1::ShowRemoteJid() {
    PlRemoteJID->setCaption(QString::fromStdString(remote().shownJid()));
}

void PaintChosenServer(vcl::Panel* panel, const RemoteModel& r) {
    panel->setCaption(QString::fromStdString(r.shownJid()));
    panel->setColor(r.chosenServer().empty() ? vcl::clBtnFace() : vcl::clWhite);
}

void PaintServerPanel(vcl::Panel* PlServer, const RemoteModel& r) {
    PlServer->setEnabled(r.serverSwitch() != ServerSwitch::Unavailable);
    switch (r.serverSwitch()) {
        case ServerSwitch::On:
            PlServer->setCaption(QString::fromUtf8(kServerOff));
            PlServer->setColor(r.serverLight() ? vcl::clLime : vcl::clBtnFace());
            break;
        case ServerSwitch::Off:
            PlServer->setCaption(QString::fromUtf8(kServerOn));
            PlServer->setColor(vcl::clBtnFace());
            break;
        case ServerSwitch::Unavailable:
            // The client role's receiving light.
            PlServer->setCaption(r.receiveLight() == ReceiveLight::Off
                                     ? QString()
                                     : QStringLiteral("Odbiór danych..."));
            PlServer->setColor(r.receiveLight() == ReceiveLight::Bright ? vcl::clLime
                                                                        : vcl::clBtnFace());
            break;
    }
}

void TForm1::ShowServerPanel() {
    PaintServerPanel(PlServer, remote());
}

void TForm1::ShowServerChoice(bool choosing) {
    if (choosing) {
        if (!FrRoster->isVisible()) FrRoster->open();
    } else if (FrRoster->isVisible()) {
        FrRoster->close();  // finished ends the choice
    }
}

void TForm1::XMPPModeClick() {
    service_->startClient();
    ShowMode();  // the action ticked or unticked itself
}

void TForm1::PlServerClick() {
    service_->toggleServer();
}

void TForm1::PlRemoteJIDClick() {
    service_->chooseServer();
}
