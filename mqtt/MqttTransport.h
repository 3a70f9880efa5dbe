// The connection to an MQTT broker as the feed sees it: open, publish,
// subscribe, close; the outcomes come back as signals on the caller's
// thread. MosquittoTransport is the real one.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

namespace mqtt {

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = true;
};

struct ConnectParams {
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string caFile;  // "" for the system's certificates
    std::string user;
    std::string password;  // the plain password; never logged
    std::string clientId;
    MqttMessage will;  // the broker publishes it when the link ends unasked
    int keepAliveSeconds = 30;
};

class MqttTransport : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~MqttTransport() override = default;

    // Connects, dropping an earlier connection without a word; `connected`,
    // `refused` or `lost` follows.
    virtual void open(ConnectParams params) = 0;
    // Ends the connection cleanly (the will is not published); no signal
    // follows.
    virtual void close() = 0;
    // Publishes in order; dropped while not connected.
    virtual void publish(std::vector<MqttMessage> messages) = 0;
    virtual void subscribe(const std::string& filter) = 0;

  Q_SIGNALS:
    void connected();
    // The broker refused the sign-in (wrong name or password, not allowed).
    void refused(const QString& why);
    // The connection could not be made, or ended.
    void lost(const QString& why);
    void message(const QByteArray& topic, const QByteArray& payload);
};

}  // namespace mqtt
