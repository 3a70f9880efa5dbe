// Main window: what the window shows of the link model and the service's
// state (menu ticks and items, PlCon, the gauges, the channel box).
#include <QComboBox>

#include "GaugePaint.h"
#include "Unit1.h"

void TForm1::watchLink() {
    station::LinkModel& m = model();
    connect(&m, &station::LinkModel::modeChanged, this, [this] { ShowMode(); });
    connect(&m, &station::LinkModel::linkStateChanged, this,
            [this](station::LinkState state) { ShowLinkState(PlCon, state); });
    connect(&m, &station::LinkModel::readingsChanged, this, [this] { paintReadings(); });
    connect(service_, &StationService::engagedChanged, this,
            [this](bool engaged) { ShowEngaged(engaged); });
    connect(service_, &StationService::channelSelectableChanged, this,
            [this](bool selectable) { CbSelChan->setEnabled(selectable); });
    connect(service_, &StationService::hc12Changed, this,
            [this](bool on) { HC12->setChecked(on); });
    connect(service_, &StationService::serialOpened, this, [this] { FillChannelList(); });
    connect(service_, &StationService::portChanged, this, [this] { ShowPortName(); });
    connect(&service_->radio(), &station::RadioSetup::channelRead, this, [this](int channel) {
        // Selecting by program does not count as the user's choice.
        CbSelChan->setCurrentIndex(channel >= 1 && channel <= 100 ? channel - 1 : -1);
    });
    for (const auto signal : {&StationService::historyMessage, &StationService::statusMessage})
        connect(service_, signal, this,
                [this](const std::string& message) { ShowStatusMessage(message); });
}

void TForm1::ShowService() {
    // A service that is already linked (the port opened before the window
    // was made) is shown as it stands; an idle one as the widgets start.
    ShowMode();
    ShowStatusMessage(service_->statusText());
    if (service_->engaged()) ShowEngaged(true);
    if (service_->channelSelectable()) {
        FillChannelList();
        CbSelChan->setEnabled(true);
    }
    if (remote().serverSwitch() != ServerSwitch::Unavailable) ShowServerPanel();
}

void TForm1::ShowMode() {
    SerialMode->setChecked(model().serialMode());
    XMPPMode->setChecked(model().clientMode());
}

void TForm1::ShowEngaged(bool engaged) {
    // While a connection is in force, the connecting items and the port's
    // settings wait; the radio setting too.
    Connect->setEnabled(!engaged);
    Disconnect->setEnabled(engaged);
    PortCOM->setEnabled(!engaged);
    HC12->setEnabled(!engaged);
}

void TForm1::paintReadings() {
    // A serving copy keeps the readings its feeds asked for; its own gauges
    // stay empty while it serves.
    static const Readings kNone{};
    if (derivedSlot_ < 0)
        return PaintReadings(service_->pageModel().maps(), monitors,
                             model().serverMode() ? kNone : model().readings(), shown_,
                             model().clientMode());
    // The derived values' tab is one more page of readings.
    Readings now = model().serverMode() ? kNone : model().readings();
    const std::vector<Reading>& derived = service_->derived().values();
    PageReadings& page = now[static_cast<std::size_t>(derivedSlot_)];
    for (std::size_t k = 0; k < page.size(); ++k)
        page[k] = !model().serverMode() && k < derived.size() ? derived[k] : Reading{};
    PaintReadings(paintMaps_, monitors, now, shown_, model().clientMode());
}
