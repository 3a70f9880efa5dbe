// What the chart job sees of the service: the JID PlRemoteJID shows (the
// remote model's) and the link model's polling cycle.
#pragma once

#include "LinkModel.h"
#include "LogSource.h"
#include "RemoteModel.h"

class ServiceChartHost final : public chart::ChartHost {
  public:
    ServiceChartHost(const RemoteModel& remote, station::LinkModel& model)
        : remote_(remote), model_(model) {}

    std::string remoteJid() const override { return remote_.shownJid(); }
    void stopPolling() override { model_.stopPolling(); }
    void startPolling() override { model_.resumePolling(); }

  private:
    const RemoteModel& remote_;
    station::LinkModel& model_;
};
