// What the serving copy tells systemd (Type=notify): READY=1 once the
// serial port is open or its reopening is armed, STATUS= with the link and
// the sign-in, and the watchdog's ping from the event loop. Does nothing
// when the program was not started by systemd.
#pragma once

#include <QObject>
#include <QString>

class QTimer;
class TForm1;

class ServiceNotify : public QObject {
    Q_OBJECT
  public:
    explicit ServiceNotify(TForm1& form, QObject* parent = nullptr);

  private:
    void update();
    void send(const QString& state);

    TForm1& form_;
    QTimer* watchdog_ = nullptr;
    bool ready_ = false;
    QString xmpp_;  // the sign-in's part of STATUS=
    QString sent_;  // the last STATUS= sent
};
