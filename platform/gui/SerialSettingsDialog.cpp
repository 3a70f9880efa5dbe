#include "SerialSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QSerialPortInfo>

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
    port_->setEditable(true);  // a typed path is accepted as it stands
    port_->addItems(availablePorts());
    port_->setCurrentText(QString::fromStdString(initial.port));
    baud_ = Combo(kBaudRates, initial.baudRate, this);
    dataBits_ = Combo(kDataBits, initial.dataBits, this);
    stopBits_ = Combo(kStopBits, initial.stopBits, this);
    parity_ = Combo(kParities, initial.parity, this);
    flow_ = Combo(kFlowControls, initial.flowControl, this);
    form->addRow(QStringLiteral("Port"), port_);
    form->addRow(QStringLiteral("Baud rate"), baud_);
    form->addRow(QStringLiteral("Data bits"), dataBits_);
    form->addRow(QStringLiteral("Stop bits"), stopBits_);
    form->addRow(QStringLiteral("Parity"), parity_);
    form->addRow(QStringLiteral("Flow control"), flow_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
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
