// The MQTT connection over libmosquitto. The library's client lives on a
// thread of its own (MosquittoWorker), driven there by socket notifiers and
// timers: its host name lookup and connect may take a while, and the
// window thread never waits on them. Outcomes come back as queued signals;
// those of a connection given up already are dropped.
#pragma once

#include <QThread>
#include <cstdint>

#include "MqttTransport.h"

namespace mqtt {

class MosquittoWorker;

class MosquittoTransport : public MqttTransport {
    Q_OBJECT
  public:
    // A connection that has no answer to its sign-in by then is dropped.
    static constexpr int kConnectDeadlineMs = 30000;

    explicit MosquittoTransport(QObject* parent = nullptr);
    // Ends the connection and the worker thread; a worker still caught in a
    // lookup is left to the end of the process rather than waited for.
    ~MosquittoTransport() override;

    void open(ConnectParams params) override;
    void close() override;
    void publish(std::vector<MqttMessage> messages) override;
    void subscribe(const std::string& filter) override;

  private:
    QThread* thread_;
    MosquittoWorker* worker_;
    quint64 attempt_ = 0;
};

}  // namespace mqtt
