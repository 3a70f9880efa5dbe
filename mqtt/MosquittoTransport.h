// The MQTT connection over libmosquitto, on the caller's thread: its socket
// watched by notifiers (mosquitto_loop_read/write), its keep-alive on a
// timer (mosquitto_loop_misc). Only the connect step, which looks the host
// name up and may take a while, runs on a helper thread of its own, so the
// window thread never waits on it; an attempt given up meanwhile is freed
// when that step returns. TLS runs on an OpenSSL context of its own, which
// verifies the broker's certificate and host name and keeps the reason a
// verification failed, so a failure can say what is wrong.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "MqttTransport.h"

struct mosquitto;
struct mosquitto_message;
struct x509_store_ctx_st;  // OpenSSL's X509_STORE_CTX

namespace mqtt {

class MosquittoTransport : public MqttTransport {
    Q_OBJECT
  public:
    // A connection that has no answer to its sign-in by then is dropped.
    static constexpr int kConnectDeadlineMs = 30000;
    // Messages handed to the library but not yet written; beyond this a
    // stuck connection drops new ones (the feed sends them again).
    static constexpr int kMaxUnsent = 2000;

    // `connectDeadlineMs`: how long an attempt may wait for the broker's
    // answer to the sign-in.
    explicit MosquittoTransport(QObject* parent = nullptr,
                                int connectDeadlineMs = kConnectDeadlineMs);
    ~MosquittoTransport() override;

    void open(ConnectParams params) override;
    void close() override;
    void publish(std::vector<MqttMessage> messages) override;
    void subscribe(const std::string& filter) override;

  private:
    struct Connecting;
    struct TlsVerdict;

    static void OnConnect(mosquitto* m, void* self, int rc);
    static void OnDisconnect(mosquitto* m, void* self, int rc);
    static void OnMessage(mosquitto* m, void* self, const mosquitto_message* msg);
    static void OnPublish(mosquitto* m, void* self, int mid);

    static int VerifyPeer(int ok, ::x509_store_ctx_st* store);

    void connectStepDone(const std::shared_ptr<Connecting>& job);
    // Sets up TLS for this attempt; false (and the attempt ended) on failure.
    bool useTls(const ConnectParams& p);
    // Reports the end of this attempt once and frees the client.
    void fail(const QString& why, Fault fault = Fault::Other, bool refusedLogin = false);
    // An end noted by a callback, reported once the library call returns.
    void note(const QString& why, Fault fault = Fault::Other, bool refusedLogin = false);
    // Before the broker's answer: what a failed TLS handshake or a TLS reply
    // to plain MQTT says about the end of the attempt (Other for nothing).
    Fault handshakeFault(QString& why) const;
    void expired();
    // Notes whether the socket has reached the broker (TCP connected).
    void noteReached();
    // Ends the attempt with the most telling reason: a TLS or handshake
    // fault, else a noted end, else `error`.
    void end(const QString& error);
    // After a library call: a noted end, an error, or new interest in writing.
    void settle(int rc);
    void drop();
    void watch();
    void readable();
    void writable();
    void tick();

    mosquitto* client_ = nullptr;
    quint64 attempt_ = 0;                     // outcomes queued for an earlier attempt are dropped
    std::shared_ptr<Connecting> connecting_;  // the connect step under way
    bool up_ = false;                         // the broker accepted the sign-in
    bool reported_ = true;                    // this attempt's outcome is out (or none is wanted)
    bool noted_ = false;
    bool notedRefusal_ = false;
    Fault notedFault_ = Fault::Other;
    QString notedWhy_;
    bool tls_ = false;
    bool tlsReply_ = false;  // plain MQTT got a TLS record back
    bool reached_ = false;   // the TCP connection to the broker was made
    bool answered_ = false;  // the broker sent something before its CONNACK or with it
    std::shared_ptr<TlsVerdict> verdict_;
    qint64 maxPayload_ = 0;
    int connectDeadlineMs_ = kConnectDeadlineMs;
    int unsent_ = 0;
    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> read_;
    std::unique_ptr<QSocketNotifier> write_;
    QTimer misc_;
    QTimer deadline_;
};

}  // namespace mqtt
