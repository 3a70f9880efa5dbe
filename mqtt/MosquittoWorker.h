// The libmosquitto client on the transport's thread: one connection at a
// time, its socket watched by notifiers (mosquitto_loop_read/write), its
// keep-alive on a timer (mosquitto_loop_misc). Every outcome carries the
// attempt it belongs to.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "MqttTransport.h"

struct mosquitto;
struct mosquitto_message;

namespace mqtt {

class MosquittoWorker : public QObject {
    Q_OBJECT
  public:
    // Messages handed to the library but not yet written; beyond this a
    // stuck connection drops new ones (the feed sends them again).
    static constexpr int kMaxUnsent = 2000;

    explicit MosquittoWorker(int connectDeadlineMs);
    ~MosquittoWorker() override;

    void open(ConnectParams params, quint64 attempt);
    void close();
    void publish(const std::vector<MqttMessage>& messages);
    void subscribe(const std::string& filter);
    // Closes and frees everything the thread owns; the last call on it.
    void shutdown();

  Q_SIGNALS:
    void connected(quint64 attempt);
    void refused(quint64 attempt, const QString& why);
    void lost(quint64 attempt, const QString& why);
    void message(quint64 attempt, const QByteArray& topic, const QByteArray& payload);

  private:
    static void OnConnect(mosquitto* m, void* self, int rc);
    static void OnDisconnect(mosquitto* m, void* self, int rc);
    static void OnMessage(mosquitto* m, void* self, const mosquitto_message* msg);
    static void OnPublish(mosquitto* m, void* self, int mid);

    // Reports the end of this attempt once and frees the client.
    void fail(const QString& why, bool refusedLogin = false);
    // An end noted by a callback, reported once the library call returns.
    void note(const QString& why, bool refusedLogin = false);
    // After a library call: a noted end, or new interest in writing.
    void settle(int rc);
    void drop();
    void watch();
    void pump();
    void readable();
    void writable();
    void tick();

    int connectDeadlineMs_;
    mosquitto* client_ = nullptr;
    quint64 attempt_ = 0;
    bool up_ = false;       // the broker accepted the sign-in
    bool reported_ = true;  // this attempt's outcome is out (or none is wanted)
    bool noted_ = false;
    bool notedRefusal_ = false;
    QString notedWhy_;
    int unsent_ = 0;
    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> read_;
    std::unique_ptr<QSocketNotifier> write_;
    std::unique_ptr<QTimer> misc_;
    std::unique_ptr<QTimer> deadline_;
};

}  // namespace mqtt
