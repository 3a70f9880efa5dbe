/*
 * Drives one broker connection from its thread's event loop: socket notifiers and a one-second
 * timer call into the library, and the library calls back from inside those calls. Callbacks never
 * free the client; they only note an ending, and settle() acts on it once the library call has
 * returned. open() resets the state of the attempt, drop() releases the socket watchers and the
 * client, and fail() turns an ending into at most one signal per attempt.
 */
#include "MosquittoWorker.h"

#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "PasswordStore.h"

namespace mqtt {

namespace {

constexpr int kMiscMs = 1000;  // keep-alive pings and their time-outs

// mosquitto_lib_init is process-wide and not thread-safe, so call_once covers several workers
// being made at the same time.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// MOSQ_ERR_ERRNO means the detail is in errno, so call this before another system call can
// overwrite it.
QString ErrorText(int rc) {
    return rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                : QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

MosquittoWorker::MosquittoWorker(int connectDeadlineMs) : connectDeadlineMs_(connectDeadlineMs) {
    InitLibrary();
}

MosquittoWorker::~MosquittoWorker() {
    shutdown();
}

// Stops and deletes the timers on the thread that runs them, as Qt requires. The destructor calls
// it again, which does nothing further because every pointer is then null.
void MosquittoWorker::shutdown() {
    close();
    misc_.reset();
    deadline_.reset();
}

// Replaces a connection still open without reporting its end: drop() emits nothing, and the flags
// are then reset for the new attempt.
void MosquittoWorker::open(ConnectParams p, quint64 attempt) {
    drop();
    attempt_ = attempt;
    reported_ = false;
    noted_ = false;
    unsent_ = 0;
    // Made here rather than in the constructor, because a QTimer belongs to the thread that
    // creates it.
    if (!misc_) {
        misc_ = std::make_unique<QTimer>();
        misc_->setInterval(kMiscMs);
        connect(misc_.get(), &QTimer::timeout, this, [this] { tick(); });
        deadline_ = std::make_unique<QTimer>();
        deadline_->setSingleShot(true);
        connect(deadline_.get(), &QTimer::timeout, this, [this] {
            fail(QStringLiteral("no answer within %1 s").arg(connectDeadlineMs_ / 1000));
        });
    }

    // The `this` passed here comes back as `self` in the callbacks. The true asks for a clean
    // session, so the broker keeps no subscriptions between connections.
    client_ = mosquitto_new(p.clientId.c_str(), true, this);
    if (!client_) {
        secret::WipeSecret(p.password);
        fail(QStringLiteral("cannot make an MQTT client"));
        return;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client_, &MosquittoWorker::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MosquittoWorker::OnDisconnect);
    mosquitto_message_callback_set(client_, &MosquittoWorker::OnMessage);
    mosquitto_publish_callback_set(client_, &MosquittoWorker::OnPublish);
    int rc = MOSQ_ERR_SUCCESS;
    if (!p.user.empty())
        rc = mosquitto_username_pw_set(client_, p.user.c_str(),
                                       p.password.empty() ? nullptr : p.password.c_str());
    // The library holds its own copy by now, so this one is wiped before any of the later returns.
    secret::WipeSecret(p.password);
    // The will travels in the CONNECT packet, so it has to be set before connecting. A failure in
    // an earlier step skips this one and the TLS step and is reported by the check below them.
    if (rc == MOSQ_ERR_SUCCESS && !p.will.topic.empty())
        rc = mosquitto_will_set(client_, p.will.topic.c_str(),
                                static_cast<int>(p.will.payload.size()), p.will.payload.data(), 1,
                                p.will.retain);
    if (rc == MOSQ_ERR_SUCCESS && p.tls) {
        if (p.caFile.empty())
            rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            rc = mosquitto_tls_set(client_, p.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            fail(QStringLiteral("cannot use the CA file %1: %2")
                     .arg(QString::fromStdString(p.caFile), ErrorText(rc)));
            return;
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(ErrorText(rc));
        return;
    }
    // Runs until OnConnect stops it, so it also covers a broker that accepts the TCP connection
    // but never answers the sign-in.
    deadline_->start(connectDeadlineMs_);
    // The host name lookup runs here, on this thread.
    rc = mosquitto_connect_async(client_, p.host.c_str(), p.port, p.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(ErrorText(rc));
        return;
    }
    misc_->start();
    watch();
}

// Setting reported_ first keeps fail() silent about an ending the caller asked for.
void MosquittoWorker::close() {
    reported_ = true;  // asked for: nothing to report
    if (client_ && up_) mosquitto_disconnect(client_);
    drop();
}

void MosquittoWorker::drop() {
    // The notifiers go before the client: destroying the client closes the socket, and a notifier
    // must not watch a closed or reused descriptor.
    read_.reset();
    write_.reset();
    socket_ = -1;
    if (misc_) misc_->stop();
    if (deadline_) deadline_->stop();
    if (client_) {
        mosquitto* client = client_;
        // Cleared before the destroy call, so code reached from it finds no client.
        client_ = nullptr;
        mosquitto_destroy(client);
    }
    up_ = false;
}

void MosquittoWorker::fail(const QString& why, bool refusedLogin) {
    // The state is marked and released before the signal goes out, so a slot that calls open() at
    // once starts clean and is not undone afterwards.
    const bool report = !reported_;
    reported_ = true;
    drop();
    if (!report) return;
    if (refusedLogin)
        Q_EMIT refused(attempt_, why);
    else
        Q_EMIT lost(attempt_, why);
}

void MosquittoWorker::note(const QString& why, bool refusedLogin) {
    if (noted_) return;  // the first word on an ending counts
    noted_ = true;
    notedWhy_ = why;
    notedRefusal_ = refusedLogin;
}

void MosquittoWorker::settle(int rc) {
    if (!client_) return;
    // A noted ending wins over rc because it says more, for example the broker's refusal instead
    // of a general error code.
    if (noted_) {
        fail(notedWhy_, notedRefusal_);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(rc == MOSQ_ERR_CONN_LOST ? QStringLiteral("connection lost") : ErrorText(rc));
        return;
    }
    watch();
}

// Rebuilds the notifiers only when the library's descriptor has changed, then brings the write
// interest up to date.
void MosquittoWorker::watch() {
    const int fd = client_ ? mosquitto_socket(client_) : -1;
    if (fd != socket_) {
        read_.reset();
        write_.reset();
        socket_ = fd;
        if (fd >= 0) {
            read_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(read_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
            write_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            connect(write_.get(), &QSocketNotifier::activated, this, [this] { writable(); });
        }
    }
    pump();
}

void MosquittoWorker::pump() {
    // An idle socket is nearly always writable, so a write notifier left enabled would fire
    // without pause.
    if (write_ && client_) write_->setEnabled(mosquitto_want_write(client_));
}

void MosquittoWorker::readable() {
    if (!client_) return;
    const int rc = mosquitto_loop_read(client_, 16);
    if (rc == MOSQ_ERR_SUCCESS && !up_ && !noted_ && socket_ >= 0) {
        // A peer that closes during the TLS handshake leaves the socket
        // readable while the library reads nothing from it.
        char byte = 0;
        // MSG_PEEK leaves the byte for the library. Only 0 means the peer has closed; -1 just
        // means nothing has arrived yet.
        if (::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            note(QStringLiteral("connection closed by the broker"));
    }
    settle(rc);
}

void MosquittoWorker::writable() {
    if (!client_) return;
    settle(mosquitto_loop_write(client_, 16));
}

void MosquittoWorker::tick() {
    if (!client_) return;
    const int rc = mosquitto_loop_misc(client_);
    // The result is turned into a note, so settle() gets success and ends the connection only for
    // a noted reason. A failure before sign-in is left to the callbacks or the deadline.
    if (rc != MOSQ_ERR_SUCCESS && up_) note(QStringLiteral("no answer to the keep-alive"));
    settle(MOSQ_ERR_SUCCESS);
}

void MosquittoWorker::publish(const std::vector<MqttMessage>& messages) {
    if (!client_ || !up_) return;
    int rc = MOSQ_ERR_SUCCESS;
    // The library writes each message at once; corked, a poll's messages
    // leave in one segment rather than one each.
    const bool cork = messages.size() > 1 && socket_ >= 0;
    const int on = 1;
    const int off = 0;
    if (cork) ::setsockopt(socket_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    for (const MqttMessage& m : messages) {
        // With 1999 unsent and nothing going out, a batch of three has its first message taken and
        // the other two dropped. rc stays at success, so the connection is kept.
        if (unsent_ >= kMaxUnsent) break;
        rc =
            mosquitto_publish(client_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.empty() ? nullptr : m.payload.data(), 0, m.retain);
        if (rc != MOSQ_ERR_SUCCESS) break;
        ++unsent_;
    }
    // A failed publish may have closed the socket, and then the old descriptor must not be
    // touched.
    if (cork && client_ && mosquitto_socket(client_) == socket_)
        ::setsockopt(socket_, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    settle(rc == MOSQ_ERR_NO_CONN ? MOSQ_ERR_CONN_LOST : rc);
}

void MosquittoWorker::subscribe(const std::string& filter) {
    if (!client_ || !up_) return;
    settle(mosquitto_subscribe(client_, nullptr, filter.c_str(), 0));
}

void MosquittoWorker::OnConnect(mosquitto*, void* self, int rc) {
    auto* w = static_cast<MosquittoWorker*>(self);
    if (rc == 0) {
        // Set before the signal, because publish() and subscribe() ignore calls until up_ is true.
        w->up_ = true;
        w->deadline_->stop();
        Q_EMIT w->connected(w->attempt_);
        return;
    }
    // 4: bad user name or password, 5: not authorised (MQTT 3.1.1).
    w->note(QString::fromUtf8(mosquitto_connack_string(rc)), rc == 4 || rc == 5);
}

void MosquittoWorker::OnDisconnect(mosquitto*, void* self, int) {
    auto* w = static_cast<MosquittoWorker*>(self);
    w->note(w->up_ ? QStringLiteral("connection lost") : QStringLiteral("cannot connect"));
}

void MosquittoWorker::OnMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* w = static_cast<MosquittoWorker*>(self);
    // Both byte arrays are deep copies, since the library frees the message after this callback.
    Q_EMIT w->message(w->attempt_, QByteArray(msg->topic),
                      QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen));
}

void MosquittoWorker::OnPublish(mosquitto*, void* self, int) {
    auto* w = static_cast<MosquittoWorker*>(self);
    // The library can call this from within mosquitto_publish, before publish() has counted the
    // message, so the count is kept from going below zero.
    if (w->unsent_ > 0) --w->unsent_;
}

}  // namespace mqtt
