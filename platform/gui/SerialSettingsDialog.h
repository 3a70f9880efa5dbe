// Modal dialog that edits a SerialSettings value; it owns no device.
#pragma once

#include <QDialog>

#include "SerialSettings.h"

class QComboBox;

class SerialSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SerialSettingsDialog(const SerialSettings& initial, QWidget* parent = nullptr);

    SerialSettings settings() const;

    // Characters the port box shows: a /dev/serial/by-id name whole.
    static constexpr int kPortColumns = 64;

    // Port names the system offers: stable /dev/serial/by-id names first,
    // then the ports Qt finds.
    static QStringList availablePorts();

  private:
    SerialSettings initial_;
    QComboBox* port_;
    QComboBox* baud_;
    QComboBox* dataBits_;
    QComboBox* stopBits_;
    QComboBox* parity_;
    QComboBox* flow_;
};
