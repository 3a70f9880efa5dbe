// Main window: the station link, the model behind the window, and what the
// window shows of the model's state (menu ticks, PlCon, Timer1, gauges,
// the receiving light, the fault messages).
#include <QComboBox>

#include "Decode.h"
#include "Unit1.h"

void TForm1::buildLink() {
    link_ = std::make_unique<station::StationLink>(Serial, timers_);
    serialSource_ = std::make_unique<station::SerialSource>(*link_);
    model_ = std::make_unique<station::LinkModel>(program_.monitors);
    model_->setSource(serialSource_.get());
    gate_ = std::make_unique<station::LineGate>(*link_);
    radio_ = std::make_unique<station::RadioSetup>(*gate_, *model_, timers_, program_.channelLabel);
    reconnect_ =
        std::make_unique<station::SerialReconnect>(timers_, [this] { return ReopenSerialPort(); });
    linkJournal_ =
        std::make_unique<station::LinkJournal>(*model_, *radio_, [this] { return Serial.port(); });

    connect(model_.get(), &station::LinkModel::modeChanged, this, [this] { ShowMode(); });
    connect(model_.get(), &station::LinkModel::linkStateChanged, this,
            [this](station::LinkState state) { ShowLinkState(PlCon, state); });
    connect(model_.get(), &station::LinkModel::pollingChanged, this,
            [this](bool active, int intervalMs) {
                if (!active) return Timer1->stop();
                if (Timer1->interval() != intervalMs || !Timer1->isActive()) {
                    Timer1->setInterval(intervalMs);
                    Timer1->start();
                }
            });
    connect(model_.get(), &station::LinkModel::readingsChanged, this, [this] { paintReadings(); });
    connect(model_.get(), &station::LinkModel::polled, this,
            [this](station::PollOutcome outcome) { showPollOutcome(outcome); });
    connect(model_.get(), &station::LinkModel::faultReported, this, [this](const std::string&) {
        // A port that is opened again by itself needs nobody to click a box
        // per fault; the journal and PlCon tell what happened.
        reconnect_->lost();
        if (reconnect_->retrying()) return;
        dialogs_.warning("Błąd komunikacji",
                         station::CommunicationFaultText(model_->serialMode(), Serial.port()));
    });
    connect(model_.get(), &station::LinkModel::writeFailed, this, [this] {
        dialogs_.warning("Błąd portu szeregowego", "Wysyłanie danych zakończone niepowodzeniem!");
    });
    connect(radio_.get(), &station::RadioSetup::channelRead, this, [this](int channel) {
        // Selecting by program does not count as the user's choice.
        CbSelChan->setCurrentIndex(channel >= 1 && channel <= 100 ? channel - 1 : -1);
    });
    connect(radio_.get(), &station::RadioSetup::channelTaken, this,
            [this](const std::string& name) { dialogs_.information("Ustawiono kanał " + name); });
}

void TForm1::ShowMode() {
    SerialMode->setChecked(model_->serialMode());
    XMPPMode->setChecked(model_->clientMode());
}

void TForm1::paintReadings() {
    PaintReadings(program_.monitors, model_->readings(), shown_, model_->clientMode());
}

void TForm1::showPollOutcome(station::PollOutcome outcome) {
    if (!model_->clientMode()) return;
    switch (outcome) {
        case station::PollOutcome::Reply:
            // The receiving light changes colour with every answer.
            PlServer->setCaption(QStringLiteral("Odbiór danych..."));
            PlServer->setColor(model_->rxBlink() ? vcl::clLime : vcl::clBtnFace());
            break;
        case station::PollOutcome::Missed:
            break;
        case station::PollOutcome::Cleared:
        case station::PollOutcome::WriteFailed:
        case station::PollOutcome::Fault:
            PlServer->setColor(vcl::clBtnFace());
            PlServer->setCaption(QString());
            break;
    }
}
