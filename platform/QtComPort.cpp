#include "QtComPort.h"

#include <strings.h>

namespace {

QSerialPort::StopBits StopBitsOf(const std::string& v) {
    if (v == "1.5") return QSerialPort::OneAndHalfStop;
    if (v == "2") return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}

QSerialPort::DataBits DataBitsOf(const std::string& v) {
    switch (std::atoi(v.c_str())) {
        case 5:
            return QSerialPort::Data5;
        case 6:
            return QSerialPort::Data6;
        case 7:
            return QSerialPort::Data7;
        default:
            return QSerialPort::Data8;
    }
}

QSerialPort::Parity ParityOf(const std::string& v) {
    if (strcasecmp(v.c_str(), "Odd") == 0) return QSerialPort::OddParity;
    if (strcasecmp(v.c_str(), "Even") == 0) return QSerialPort::EvenParity;
    if (strcasecmp(v.c_str(), "Mark") == 0) return QSerialPort::MarkParity;
    if (strcasecmp(v.c_str(), "Space") == 0) return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl FlowOf(const std::string& v) {
    if (strcasecmp(v.c_str(), "Hardware") == 0) return QSerialPort::HardwareControl;
    if (strcasecmp(v.c_str(), "Software") == 0) return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

}  // namespace

QtComPort::QtComPort() = default;

QtComPort::~QtComPort() {
    if (port_.isOpen()) port_.close();
}

bool QtComPort::connected() const {
    return port_.isOpen();
}

void QtComPort::open() {
    if (port_.isOpen()) return;
    port_.setPortName(QString::fromStdString(PortDevicePath(settings_.port)));
    if (!port_.open(QIODevice::ReadWrite)) {
        const std::string why = port_.errorString().toStdString();
        port_.clearError();
        throw EComPort(1, why);
    }
    // Line settings: a device that refuses one (a pseudo-terminal ignores
    // modem lines) still works as a byte pipe, so only the open decides.
    port_.setBaudRate(settings_.bitsPerSecond());
    port_.setDataBits(DataBitsOf(settings_.dataBits));
    port_.setStopBits(StopBitsOf(settings_.stopBits));
    port_.setParity(ParityOf(settings_.parity));
    if (strcasecmp(settings_.flowControl.c_str(), "Custom") != 0)
        port_.setFlowControl(FlowOf(settings_.flowControl));
    port_.clearError();
    if (onAfterOpen) onAfterOpen();
}

void QtComPort::close() {
    if (!port_.isOpen()) return;
    port_.close();
    port_.clearError();
    if (onAfterClose) onAfterClose();
}

void QtComPort::checkDevice(int code) {
    const auto err = port_.error();
    if (err == QSerialPort::NoError || err == QSerialPort::TimeoutError) {
        port_.clearError();
        return;
    }
    const std::string why = port_.errorString().toStdString();
    port_.clearError();
    throw EComPort(code, why);
}

int QtComPort::write(const std::uint8_t* data, int count) {
    if (!port_.isOpen()) throw EComPort(2, "port not open");
    const qint64 n = port_.write(reinterpret_cast<const char*>(data), count);
    if (n < 0) checkDevice(2);
    // The port writes from the event loop; push the bytes out now.
    while (port_.bytesToWrite() > 0)
        if (!port_.waitForBytesWritten(1000)) break;
    checkDevice(2);
    return n < 0 ? 0 : static_cast<int>(n) - static_cast<int>(port_.bytesToWrite());
}

void QtComPort::clearBuffer(bool input, bool output) {
    if (!port_.isOpen()) throw EComPort(3, "port not open");
    QSerialPort::Directions d;
    if (input) d |= QSerialPort::Input;
    if (output) d |= QSerialPort::Output;
    port_.clear(d);
    checkDevice(3);
}

bool QtComPort::waitForRxChar(int timeoutMs) {
    if (!port_.isOpen()) throw EComPort(3, "port not open");
    if (port_.bytesAvailable() > 0) return true;
    const bool got = port_.waitForReadyRead(timeoutMs);
    checkDevice(3);
    return got;
}

int QtComPort::inputCount() {
    if (!port_.isOpen()) throw EComPort(3, "port not open");
    return static_cast<int>(port_.bytesAvailable());
}

int QtComPort::read(std::uint8_t* data, int count) {
    if (!port_.isOpen()) throw EComPort(3, "port not open");
    const qint64 n = port_.read(reinterpret_cast<char*>(data), count);
    if (n < 0) checkDevice(3);
    return n < 0 ? 0 : static_cast<int>(n);
}
