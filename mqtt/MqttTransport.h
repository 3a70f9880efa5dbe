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
    // A message received with a larger payload is dropped unread (`oversized`).
    qint64 maxPayloadBytes = 65536;
};

// What ended an attempt, where the transport can tell; the text of `lost`
// or `refused` gives the details (for NoConnack the wait, "30 s"; for the
// certificate faults OpenSSL's verification result).
enum class Fault {
    Other,
    NoConnack,        // connected, but no answer to the sign-in in time
    TlsUnknownCa,     // the broker's certificate is not from a trusted CA
    TlsNameMismatch,  // the certificate is for another host name
    TlsExpired,       // the certificate has expired or is not valid yet
    TlsOther,         // any other TLS failure
    TlsToPlain,       // a TLS handshake against a broker without TLS
    PlainToTls,       // plain MQTT against a TLS port (a TLS reply, or a reset unanswered)
    BadLogin,         // refused: wrong user name or password
    NotAuthorised,    // refused: the user may not sign in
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
    void refused(const QString& why, mqtt::Fault fault = mqtt::Fault::BadLogin);
    // The connection could not be made, or ended.
    void lost(const QString& why, mqtt::Fault fault = mqtt::Fault::Other);
    void message(const QByteArray& topic, const QByteArray& payload);
    // A message over ConnectParams::maxPayloadBytes, dropped unread.
    void oversized(const QByteArray& topic, qint64 bytes);
};

}  // namespace mqtt
