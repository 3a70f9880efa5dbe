#include "SerialSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QSerialPortInfo>

#include "PolishUi.h"

namespace {

template <std::size_t N>
QComboBox* Combo(const char* const (&items)[N], const std::string& current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const char* item : items) box->addItem(QString::fromLatin1(item));
    box->setCurrentText(QString::fromStdString(current));
    return box;
}

}  // namespace

QStringList SerialSettingsDialog::availablePorts() {
    QStringList names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& fi :
         byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        names << fi.absoluteFilePath();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    names.removeDuplicates();
    return names;
}

SerialSettingsDialog::SerialSettingsDialog(const SerialSettings& initial, QWidget* parent)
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
    port_->addItems(availablePorts());
    connect(port_, &QComboBox::currentTextChanged, port_,
            [this](const QString& text) { port_->setToolTip(text); });
    port_->setCurrentText(QString::fromStdString(initial.port));
    port_->setToolTip(port_->currentText());
    baud_ = Combo(kBaudRates, initial.baudRate, this);
    dataBits_ = Combo(kDataBits, initial.dataBits, this);
    stopBits_ = Combo(kStopBits, initial.stopBits, this);
    parity_ = Combo(kParities, initial.parity, this);
    flow_ = Combo(kFlowControls, initial.flowControl, this);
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
    SerialSettings s = initial_;
    s.port = port_->currentText().trimmed().toStdString();
    s.baudRate = baud_->currentText().toStdString();
    s.dataBits = dataBits_->currentText().toStdString();
    s.stopBits = stopBits_->currentText().toStdString();
    s.parity = parity_->currentText().toStdString();
    s.flowControl = flow_->currentText().toStdString();
    return s;
}
