// What the chart window sees of the main window: the caption of
// `PlRemoteJID` and the polling timer `Timer1`.
#pragma once

#include <QTimer>

#include "LogSource.h"
#include "VclWidgets.h"

class ChartWindowHost : public chart::ChartHost {
  public:
    ChartWindowHost(vcl::Panel& remoteJid, QTimer& timer1)
        : remoteJid_(remoteJid), timer1_(timer1) {}

    std::string remoteJid() const override { return remoteJid_.caption().toStdString(); }
    void stopPolling() override { timer1_.stop(); }
    void startPolling() override { timer1_.start(); }

  private:
    vcl::Panel& remoteJid_;
    QTimer& timer1_;
};
