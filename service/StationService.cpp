/*
 * Puts the station service together, handles its small state changes and takes it apart again. The
 * constructor makes the timers, has buildLink create the link objects and wire their signals, and
 * then hooks the serial port and reads the settings. Polling runs from pollTimer_ into the model,
 * whose signals update the derived values, the history, the receiving light and the user's
 * messages. Stopping goes through shutDown, which the destructor also calls when nobody has done
 * so before.
 */
#include "StationService.h"

#include "ClientSource.h"
#include "GateAccess.h"
#include "Guard.h"
#include "HistoryLogProvider.h"
#include "IniFile.h"
#include "Journal.h"
#include "Reconnect.h"
#include "RoleSource.h"
#include "SerialSettings.h"
#include "ServiceChartHost.h"
#include "SessionLogSource.h"
#include "StationHistory.h"

StationService::StationService(ProgramObjects& program, ComPort& serial, Notifier& notifier,
                               QObject* parent)
    : QObject(parent), program_(program), serial_(serial), notifier_(notifier) {
    // Neither timer is started here, and the tick needs model_, which buildLink makes further
    // down. The 100 ms is only a first value: pollingChanged brings the interval in use.
    pollTimer_ = new QTimer(this);
    pollTimer_->setObjectName(QStringLiteral("Timer1"));
    pollTimer_->setInterval(100);
    connect(pollTimer_, &QTimer::timeout, this, Guard(notifier_, [this] { model_->tick(); }));
    serverTimer_ = new QTimer(this);
    serverTimer_->setObjectName(QStringLiteral("Timer2"));
    serverTimer_->setInterval(500);
    connect(serverTimer_, &QTimer::timeout, this, Guard(notifier_, [this] { serverBeat(); }));

    buildLink();
    // Hooked after buildLink, because both handlers use the model, the radio set-up and the link
    // journal at once.
    serial_.onAfterOpen = [this] { serialAfterOpen(); };
    serial_.onAfterClose = [this] { serialAfterClose(); };

    // The settings the start needs; the port's own are read here too.
    LoadSerialSettings(ConfigPortPath(), serial_.settings());
    const IniFile config(kConfigFile);
    hc12_ = settings::Flag(config, settings::kHc12);
    program_.Session().Engine().clientName = "Tarvel";
    program_.Session().Engine().clientVersion = "1.1";
    xmppHost_ = settings::Text(config, settings::kServer);
    // Needs reconnect_ from buildLink; openSerial passes these seconds on to the link journal
    // while a lost port is being retried.
    reconnect_->setSeconds(static_cast<int>(settings::Number(config, settings::kReconnectSeconds)));
    connectSession();
}

StationService::~StationService() {
    if (!shutDown_) shutDown();
    // Cleared after shutDown, whose closing of the port still needs serialAfterClose. Left set,
    // the handlers would call into a destroyed service if the port were opened or closed later.
    serial_.onAfterOpen = nullptr;
    serial_.onAfterClose = nullptr;
    program_.Session().disconnect(this);
}

// The order of creation follows the constructors: the gate takes the link, the source takes the
// gate, and the remote model, radio set-up and link journal take the model. Move a line up and it
// would dereference an empty pointer.
void StationService::buildLink() {
    link_ = std::make_unique<station::StationLink>(serial_, timers_);
    gate_ = std::make_unique<station::LineGate>(*link_);
    gateSource_ = std::make_unique<station::GateSource>(*gate_);
    pages_ = std::make_unique<PageModel>();
    model_ = std::make_unique<station::LinkModel>(pages_->maps());
    derived_ = std::make_unique<derived::DerivedModel>(pages_->maps(), program_.clock);
    // Connected before any feed is made, so the derived values are those of
    // the reading (and the maps) every feed is told of.
    connect(model_.get(), &station::LinkModel::readingsChanged, this,
            [this] { derived_->update(model_->readings()); });
    // New page maps mean new derived settings, read afresh from the file, and a new seed from the
    // stored history. Without a history object seedTendency returns at once; history() seeds when
    // it makes one.
    connect(pages_.get(), &PageModel::changed, this, [this] {
        derived_->configure(derived::ReadDerivedSettings(IniFile(kConfigFile)));
        seedTendency();
    });
    model_->setSource(gateSource_.get());
    remote_ = std::make_unique<RemoteModel>(*model_);
    radio_ = std::make_unique<station::RadioSetup>(*gate_, *model_, timers_, program_.channelLabel);
    reconnect_ =
        std::make_unique<station::SerialReconnect>(timers_, [this] { return reopenSerial(); });
    // The port's name is asked for when it is needed, since the settings may name another port by
    // then.
    linkJournal_ =
        std::make_unique<station::LinkJournal>(*model_, *radio_, [this] { return serial_.port(); });

    connect(model_.get(), &station::LinkModel::pollingChanged, this,
            [this](bool active, int intervalMs) {
                if (!active) return pollTimer_->stop();
                // A timer already running at the wanted interval is left alone, as starting it
                // again would begin its period anew. Asked for 100 ms while running at 100 ms, it
                // keeps its beat; asked for another interval, or when stopped, it is set and
                // started.
                if (pollTimer_->interval() != intervalMs || !pollTimer_->isActive()) {
                    pollTimer_->setInterval(intervalMs);
                    pollTimer_->start();
                }
            });
    connect(model_.get(), &station::LinkModel::polled, this, [this](station::PollOutcome outcome) {
        showPollOutcome(outcome);
        // The serial polls give the history its samples; the client role's
        // polls are another copy's station.
        if (outcome == station::PollOutcome::Reply && model_->serialMode())
            recordReadings(model_->readings());
    });
    connect(model_.get(), &station::LinkModel::faultReported, this, [this](const std::string&) {
        // A port that is opened again by itself needs nobody to click a box
        // per fault; the journal and PlCon tell what happened.
        reconnect_->lost();
        // Asked after lost(), so the answer already takes this fault into account and the first
        // fault of a retried port shows no box either.
        if (reconnect_->retrying()) return;
        notifier_.warning("Błąd komunikacji",
                          station::CommunicationFaultText(model_->serialMode(), serial_.port()));
    });
    connect(model_.get(), &station::LinkModel::writeFailed, this, [this] {
        notifier_.warning("Błąd portu szeregowego", "Wysyłanie danych zakończone niepowodzeniem!");
    });
    connect(radio_.get(), &station::RadioSetup::channelTaken, this,
            [this](const std::string& name) { notifier_.information("Ustawiono kanał " + name); });
    connect(radio_.get(), &station::RadioSetup::finished, this,
            Guard(notifier_, [this] { radioFinished(); }));
    // Readings decoded with the maps before are no values of the new ones.
    connect(pages_.get(), &PageModel::changed, this, [this] { model_->clearReadings(); });
    // Comes for state exchanges on the line whoever asked, so a serving copy gets samples and
    // readings from its clients' queries as well as from its own.
    connect(gate_.get(), &station::LineGate::stateRead, this,
            [this](const station::PollResult& r) { stateRead(r); });
    connect(gate_.get(), &station::LineGate::portFault, this,
            [this](const std::string& text) { lineFault(text); });
}

void StationService::showPollOutcome(station::PollOutcome outcome) {
    // The light shows the chosen server's answers, so outcomes on the serial line must not touch
    // it.
    if (!model_->clientMode()) return;
    switch (outcome) {
        case station::PollOutcome::Reply:
            // The receiving light changes colour with every answer.
            remote_->setReceiveLight(model_->rxBlink() ? ReceiveLight::Bright : ReceiveLight::Dim);
            break;
        case station::PollOutcome::Missed:
            // One miss keeps the last colour. The light goes out with Cleared, which
            // onClientPolled reports as kMissedRepliesKept + 1 missed polls.
            break;
        case station::PollOutcome::Cleared:
        case station::PollOutcome::WriteFailed:
        case station::PollOutcome::Fault:
            remote_->setReceiveLight(ReceiveLight::Off);
            break;
    }
}

PageLoad StationService::loadPageMaps() {
    std::string problem;
    const PageLoad outcome = pages_->load(settings::Text(settings::kPathToDataMaps), problem);
    // The caller gets the outcome too, but the user has already been told of the problem here.
    if (outcome != PageLoad::Pages) notifier_.warning(kDataMapsError, problem);
    return outcome;
}

void StationService::setHc12(bool on) {
    const bool changed = hc12_ != on;
    hc12_ = on;
    // Stored even when unchanged; only the signal depends on a change. serialAfterOpen reads the
    // flag to decide whether the first poll waits for the channel.
    settings::SetFlag(settings::kHc12, on);
    if (changed) Q_EMIT hc12Changed(on);
}

void StationService::setEngaged(bool on) {
    if (engaged_ == on) return;
    // Set before the signal, so a listener that asks back sees the new state. Repeated calls, as
    // when the port is opened again while serving, stay silent.
    engaged_ = on;
    Q_EMIT engagedChanged(on);
}

void StationService::setStatus(const std::string& text) {
    statusText_ = text;
    Q_EMIT statusMessage(text);
}

void StationService::setChannelSelectable(bool on) {
    if (channelSelectable_ == on) return;
    channelSelectable_ = on;
    Q_EMIT channelSelectableChanged(on);
}

void StationService::disconnectAll() {
    if (model_->serialMode()) closeSerial();
    // The mode is read again here: closing an open port ends in serialAfterClose, which sets Idle
    // and leaves XMPP itself.
    if (model_->clientMode()) leaveXmpp();
}

namespace {

// One step of the stop; what escapes it becomes a journal line.
template <typename F>
void StopStep(const char* step, F f) {
    // Whatever f throws ends here, so a failed step does not keep the later ones from running.
    try {
        f();
    } catch (const std::exception& e) {
        journal::log(journal::Level::Error,
                     std::string("zatrzymanie: krok „") + step + "” nie powiódł się: " + e.what());
    } catch (...) {
        journal::log(journal::Level::Error, std::string("zatrzymanie: krok „") + step +
                                                "” nie powiódł się z nieznanego powodu");
    }
}

}  // namespace

void StationService::shutDown() {
    if (shutDown_) return;
    // Set before the first step, so a call made while stopping, or the destructor's afterwards,
    // does nothing.
    shutDown_ = true;
    StopStep("zegary", [this] {
        pollTimer_->stop();
        serverTimer_->stop();
        // Stopped before the port is closed; a pending try could otherwise open it again.
        reconnect_->stop();
    });
    StopStep("zamknięcie portu", [this] {
        try {
            serial_.close();  // runs serialAfterClose when the port was open
        } catch (const EComPort& e) {
            // Unlike closeSerial, a failure here goes to the journal only, with no box to click
            // during the stop.
            journal::log(journal::Level::Error, "zatrzymanie: nie można zamknąć portu " +
                                                    serial_.port() + ": " + e.what());
        }
    });
    StopStep("zapis ustawień portu", [this] {
        const std::string path = ConfigPortPath();
        try {
            StoreSerialSettings(path, serial_.settings());
        } catch (const EIniFileException& e) {
            // Marks only a failed write of the settings file; any other exception goes to StopStep
            // and leaves the flag as it was.
            settingsLost_ = true;
            journal::log(journal::Level::Error,
                         "nie zapisano ustawień portu w pliku " + path + ": " +
                             (e.reason().empty() ? std::string(e.what()) : e.reason()));
        }
    });
    // With an open port serialAfterClose has normally done this already; the call is for the
    // client role and for a port that was not open.
    StopStep("wylogowanie z XMPP", [this] { leaveXmpp(); });
    StopStep("zamknięcie historii", [this] {
        // Both may be missing: the sender journal comes with makeCommandService, the history with
        // the first call of history().
        if (senderJournal_) senderJournal_->flush();
        if (history_) history_->close();
    });
}
