// Modal dialog that edits a SerialSettings value; it owns no device.
#pragma once

#include <QDialog>

#include "SerialSettings.h"

class QComboBox;

class SerialSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SerialSettingsDialog(const SerialSettings& initial, QWidget* parent = nullptr);
    // `found` are the ports offered (availablePorts()); with no port stored
    // yet (a fresh copy) the first of them is preselected instead of the
    // default name, which stays what is stored until OK is pressed.
    SerialSettingsDialog(const SerialSettings& initial, const QStringList& found, bool portStored,
                         QWidget* parent = nullptr);

    SerialSettings settings() const;

    // Characters the port box shows: a /dev/serial/by-id name whole.
    static constexpr int kPortColumns = 64;

    // Whether configport.ini names a port (false for a fresh copy).
    static bool portStored();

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
