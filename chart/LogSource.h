// What the chart window needs from outside: the log request to the remote
// peer, and the remote JID and the polling cycle of the service.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace chart {

class LogSource {
  public:
    virtual ~LogSource() = default;
    // Sends `body` to the full JID `to`; `done` is called once, later, with
    // that JID's reply, or nothing when it gives up.
    virtual void requestLog(const std::string& to, const std::string& body,
                            std::function<void(std::optional<std::string>)> done) = 0;
    // Drops the pending request; its `done` is not called.
    virtual void cancel() = 0;
};

class ChartHost {
  public:
    virtual ~ChartHost() = default;
    // The remote peer's full JID (what the main window's `PlRemoteJID` shows).
    virtual std::string remoteJid() const = 0;
    // Stop and resume the service's polling cycle.
    virtual void stopPolling() = 0;
    virtual void startPolling() = 0;
};

}  // namespace chart
