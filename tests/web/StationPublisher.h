#pragma once

#include <QProcess>
#include <string>
#include <vector>

// The station's side for the page's tests (python3-slixmpp): signs in as
// the station's account, creates the nodes (open, one item kept) and
// publishes what it is given, as the station's feed does.
class StationPublisher {
  public:
    ~StationPublisher();
    // Signs in as `jid` on the loopback port c2sPort (STARTTLS when
    // offered) and creates `nodes` at `service`; false with the reason.
    bool Start(int c2sPort, const std::string& jid, const std::string& password,
               const std::string& service, const std::vector<std::string>& nodes,
               std::string& error);
    // Publishes item `id` on `node` with `payload` (one XML element) and
    // waits for the server's answer; false with the reason.
    bool Publish(const std::string& node, const std::string& id, const std::string& payload,
                 std::string& error);
    // Publishes without waiting for the answer (the answers are read by
    // the next Publish or by Drain).
    void Send(const std::string& node, const std::string& id, const std::string& payload);
    // Waits until every Send so far was answered.
    bool Drain(std::string& error, int ms = 30000);

  private:
    bool WaitLine(std::string& line, int ms);
    QProcess process_;
    QByteArray buffer_;
    int pending_ = 0;
};

// The payload elements of the station's items.
std::string ReadingsPayload(const std::string& json);
std::string DayPayload(const std::string& json);
