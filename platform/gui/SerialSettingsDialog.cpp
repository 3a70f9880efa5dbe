/*
 * Lets the user pick a serial port and its line parameters. The constructor fills the boxes from
 * the initial settings and the ports found, and settings() reads them back into a copy of those
 * initial settings. The fixed choices travel as item data, apart from the text shown, while the
 * port is free text.
 */
#include "SerialSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QSerialPortInfo>

#include "IniFile.h"
#include "PolishUi.h"
#include "Settings.h"

namespace {

// The stored value "None" is shown in Polish; every item keeps its stored
// value as its data.
QString Shown(const char* value) {
    // The string_view makes this compare characters; two plain pointers would compare addresses.
    return std::string_view(value) == "None" ? QStringLiteral("Brak") : QString::fromLatin1(value);
}

template <std::size_t N>
QComboBox* Combo(const char* const (&items)[N], const std::string& current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const char* item : items) box->addItem(Shown(item), QString::fromLatin1(item));
    // findData() gives -1 for a value not in the list, and max() turns that into 0. An unknown
    // stored value therefore shows as the first item, and OK returns that item.
    box->setCurrentIndex(std::max(box->findData(QString::fromStdString(current)), 0));
    return box;
}

std::string Stored(const QComboBox* box) {
    return box->currentData().toString().toStdString();
}

}  // namespace

QStringList SerialSettingsDialog::availablePorts() {
    QStringList names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // System is needed because the entries lead to device nodes, which Files alone leaves out.
    // Without the directory the list is simply empty.
    for (const QFileInfo& fi :
         byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        names << fi.absoluteFilePath();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    // Only equal strings are merged, and the first one stays. A device listed under both its by-id
    // name and its system path appears twice, as links are not resolved.
    names.removeDuplicates();
    return names;
}

// An empty stored name counts as no port.
bool SerialSettingsDialog::portStored() {
    return !IniFile(ConfigPortPath())
                .readString(settings::kSerialPort.section, settings::kSerialPort.name, {})
                .empty();
}

// Asks the system for the ports and the stored state, then hands over to the constructor that
// takes both as arguments and so needs no real devices.
SerialSettingsDialog::SerialSettingsDialog(const SerialSettings& initial, QWidget* parent)
    : SerialSettingsDialog(initial, availablePorts(), portStored(), parent) {}

SerialSettingsDialog::SerialSettingsDialog(const SerialSettings& initial, const QStringList& found,
                                           bool portStored, QWidget* parent)
    : QDialog(parent), initial_(initial) {
    setWindowTitle(QStringLiteral("Port COM"));
    auto* form = new QFormLayout(this);
    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("CbPort"));
    port_->setEditable(true);  // a typed path is accepted as it stands
    // Wide enough for a whole /dev/serial/by-id name; the full path is the
    // tooltip too, for a longer one.
    port_->setMinimumContentsLength(kPortColumns);
    port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    port_->addItems(found);
    connect(port_, &QComboBox::currentTextChanged, port_,
            [this](const QString& text) { port_->setToolTip(text); });
    // With nothing stored and ports found, the first found port is shown; in the other cases it is
    // the port from `initial`, even if it is not among those found.
    port_->setCurrentText(!portStored && !found.isEmpty() ? found.first()
                                                          : QString::fromStdString(initial.port));
    // addItems() has already made the first port current, so setting that same text again emits no
    // change signal; the tooltip has to be set here once by hand.
    port_->setToolTip(port_->currentText());
    baud_ = Combo(kBaudRates, initial.baudRate, this);
    dataBits_ = Combo(kDataBits, initial.dataBits, this);
    stopBits_ = Combo(kStopBits, initial.stopBits, this);
    parity_ = Combo(kParities, initial.parity, this);
    flow_ = Combo(kFlowControls, initial.flowControl, this);
    parity_->setObjectName(QStringLiteral("CbParity"));
    flow_->setObjectName(QStringLiteral("CbFlowControl"));
    form->addRow(QStringLiteral("Port"), port_);
    form->addRow(QStringLiteral("Prędkość"), baud_);
    form->addRow(QStringLiteral("Bity danych"), dataBits_);
    form->addRow(QStringLiteral("Bity stopu"), stopBits_);
    form->addRow(QStringLiteral("Parzystość"), parity_);
    form->addRow(QStringLiteral("Sterowanie przepływem"), flow_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    PolishButtons(*buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

SerialSettings SerialSettingsDialog::settings() const {
    // Starting from the initial value carries over whatever fields the dialog does not edit.
    SerialSettings s = initial_;
    // Spaces around a typed or pasted path are dropped; an emptied box gives an empty port.
    s.port = port_->currentText().trimmed().toStdString();
    s.baudRate = Stored(baud_);
    s.dataBits = Stored(dataBits_);
    s.stopBits = Stored(stopBits_);
    s.parity = Stored(parity_);
    s.flowControl = Stored(flow_);
    return s;
}
