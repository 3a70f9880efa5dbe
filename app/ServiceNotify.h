// What the serving copy tells systemd (Type=notify): READY=1 once the
// serial port is open or its reopening is armed, STATUS= with the link and
// the sign-in, and the watchdog's ping from the event loop. Does nothing
// when the program was not started by systemd.
#pragma once

#include <QObject>
#include <QString>

class QTimer;
class StationService;

class ServiceNotify : public QObject {
    Q_OBJECT
  public:
    explicit ServiceNotify(StationService& service, QObject* parent = nullptr);

  private:
    void update();
    void send(const QString& state);

    StationService& service_;
    QTimer* watchdog_ = nullptr;
    bool ready_ = false;
    QString xmpp_;  // the sign-in's part of STATUS=
    QString sent_;  // the last STATUS= sent
};
