// The serial port seam over QSerialPort, driven by its signals.
#pragma once

#include <QSerialPort>

#include "ComPort.h"
#include "LineMinimum.h"

class QtComPort : public ComPort {
  public:
    QtComPort();
    ~QtComPort() override;

    bool connected() const override;
    void open() override;
    void close() override;
    int write(const std::uint8_t* data, int count) override;
    void clearBuffer(bool input, bool output) override;
    int inputCount() override;
    int read(std::uint8_t* data, int count) override;
    int bytesToWrite() const override;
    void setReadThreshold(int count) override;
    int heldInput() override;

    // True when the device behind the port has gone (hang-up, unplugged).
    bool failed() const { return !faultText_.empty(); }

  private:
    void onError(QSerialPort::SerialPortError error);
    // Whether the descriptor reports a hang-up or error right now.
    bool deviceGone() const;

    QSerialPort port_;
    bool open_ = false;         // open as the program sees it
    bool configuring_ = false;  // inside open(): line settings may be refused
    std::string faultText_;
    // The line's minimum read count, from the settings QSerialPort gave it
    // at open, and the read threshold in force (1: QSerialPort's own).
    LineMinimum minimum_;
    bool minimumTried_ = false;
    int threshold_ = 1;
};
