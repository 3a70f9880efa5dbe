// A private Prosody for the exported page: client connections and HTTP on
// free loopback ports, the XMPP WebSocket at /xmpp-websocket and the page's
// directory at / of the same HTTP port (one origin), an account host
// "localhost", an anonymous host "anon.localhost" and a PubSub component
// "pubsub.localhost" whose admin is the station's account. A publisher
// (python3-slixmpp) signs in as the station and publishes items as the
// station's feed does.
#pragma once

#include <sys/types.h>

#include <QProcess>
#include <string>
#include <vector>

class PubSubSite {
  public:
    explicit PubSubSite(std::string pageDir) : pageDir_(std::move(pageDir)) {}
    ~PubSubSite();
    PubSubSite(const PubSubSite&) = delete;
    PubSubSite& operator=(const PubSubSite&) = delete;

    // Writes the configuration, registers the station's and the viewer's accounts, starts
    // the server and waits until both ports accept. False with the reason.
    bool Start(std::string& error);

    int httpPort() const { return httpPort_; }
    int c2sPort() const { return c2sPort_; }
    std::string pageUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort_) + "/"; }
    std::string webSocket() const {
        return "ws://127.0.0.1:" + std::to_string(httpPort_) + "/xmpp-websocket";
    }
    static constexpr const char* kService = "pubsub.localhost";
    static constexpr const char* kVisitors = "anon.localhost";
    static constexpr const char* kStation = "station@localhost";
    // A visitor with an account of its own.
    static constexpr const char* kViewer = "ola@localhost";
    static constexpr const char* kViewerPassword = "ola-pass";
    std::string Log() const;

  private:
    bool WriteConfig(std::string& error);
    std::string pageDir_;
    std::string dir_;
    int httpPort_ = 0;
    int c2sPort_ = 0;
    pid_t pid_ = -1;
};

// The station's side: signs in as PubSubSite::kStation, creates the nodes
// (open, one item kept) and publishes what it is given.
class StationPublisher {
  public:
    ~StationPublisher();
    bool Start(const PubSubSite& site, const std::vector<std::string>& nodes, std::string& error);
    // Signs in as `jid` on another server (STARTTLS when offered) and
    // creates `nodes` at `service`.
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
