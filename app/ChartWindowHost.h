// What the chart window sees of the main window: the caption of
// `PlRemoteJID` and the polling cycle behind `Timer1`.
#pragma once

#include "LinkModel.h"
#include "LogSource.h"
#include "VclWidgets.h"

class ChartWindowHost : public chart::ChartHost {
  public:
    ChartWindowHost(vcl::Panel& remoteJid, station::LinkModel& model)
        : remoteJid_(remoteJid), model_(model) {}

    std::string remoteJid() const override { return remoteJid_.caption().toStdString(); }
    void stopPolling() override { model_.stopPolling(); }
    void startPolling() override { model_.resumePolling(); }

  private:
    vcl::Panel& remoteJid_;
    station::LinkModel& model_;
};
