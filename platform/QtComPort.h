// The serial port seam over QSerialPort.
#pragma once

#include <QSerialPort>

#include "ComPort.h"

class QtComPort : public ComPort {
  public:
    QtComPort();
    ~QtComPort() override;

    bool connected() const override;
    void open() override;
    void close() override;
    int write(const std::uint8_t* data, int count) override;
    void clearBuffer(bool input, bool output) override;
    bool waitForRxChar(int timeoutMs) override;
    int inputCount() override;
    int read(std::uint8_t* data, int count) override;

  private:
    // Raises EComPort with `code` when the device has gone away.
    void checkDevice(int code);

    QSerialPort port_;
};
