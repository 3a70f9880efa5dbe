#include "MosquittoTransport.h"

#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QThread>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "PasswordStore.h"

namespace mqtt {

namespace {

constexpr int kMiscMs = 1000;  // keep-alive pings and their time-outs

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString ErrorText(int rc, int error = 0) {
    if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(error ? error : errno));
    if (rc == MOSQ_ERR_CONN_LOST) return QStringLiteral("connection lost");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

// The connect step's own data: the helper thread touches only this.
struct MosquittoTransport::Connecting {
    mosquitto* client = nullptr;
    std::string host;
    int port = 0;
    int keepAlive = 0;
    int rc = MOSQ_ERR_SUCCESS;
    int error = 0;
    bool abandoned = false;  // main thread only: the attempt was given up
};

MosquittoTransport::MosquittoTransport(QObject* parent) : MqttTransport(parent) {
    InitLibrary();
    misc_.setInterval(kMiscMs);
    connect(&misc_, &QTimer::timeout, this, [this] { tick(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no answer within %1 s").arg(kConnectDeadlineMs / 1000));
    });
}

MosquittoTransport::~MosquittoTransport() {
    reported_ = true;
    drop();
}

void MosquittoTransport::open(ConnectParams p) {
    reported_ = true;  // the earlier attempt ends without a word
    drop();
    ++attempt_;
    reported_ = false;
    noted_ = false;
    unsent_ = 0;
    client_ = mosquitto_new(p.clientId.c_str(), true, this);
    if (!client_) {
        secret::WipeSecret(p.password);
        fail(QStringLiteral("cannot make an MQTT client"));
        return;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client_, &MosquittoTransport::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MosquittoTransport::OnDisconnect);
    mosquitto_message_callback_set(client_, &MosquittoTransport::OnMessage);
    mosquitto_publish_callback_set(client_, &MosquittoTransport::OnPublish);
    int rc = MOSQ_ERR_SUCCESS;
    if (!p.user.empty())
        rc = mosquitto_username_pw_set(client_, p.user.c_str(),
                                       p.password.empty() ? nullptr : p.password.c_str());
    secret::WipeSecret(p.password);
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
            fail(p.caFile.empty()
                     ? QStringLiteral("cannot use the system's certificates: %1").arg(ErrorText(rc))
                     : QStringLiteral("cannot use the CA file %1: %2")
                           .arg(QString::fromStdString(p.caFile), ErrorText(rc)));
            return;
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(ErrorText(rc));
        return;
    }
    deadline_.start(kConnectDeadlineMs);
    auto job = std::make_shared<Connecting>();
    job->client = client_;
    job->host = p.host;
    job->port = p.port;
    job->keepAlive = p.keepAliveSeconds;
    connecting_ = job;
    // The host name lookup and the start of the connection, off this thread.
    QThread* helper = QThread::create([job] {
        job->rc =
            mosquitto_connect_async(job->client, job->host.c_str(), job->port, job->keepAlive);
        job->error = errno;
    });
    connect(
        helper, &QThread::finished, this, [this, job] { connectStepDone(job); },
        Qt::QueuedConnection);
    connect(helper, &QThread::finished, helper, &QObject::deleteLater);
    helper->start();
}

void MosquittoTransport::connectStepDone(const std::shared_ptr<Connecting>& job) {
    if (job->abandoned) {
        mosquitto_destroy(job->client);
        return;
    }
    connecting_.reset();
    if (job->rc != MOSQ_ERR_SUCCESS) {
        fail(ErrorText(job->rc, job->error));
        return;
    }
    misc_.start();
    watch();
}

void MosquittoTransport::close() {
    ++attempt_;
    reported_ = true;  // asked for: nothing to report
    if (client_ && up_) mosquitto_disconnect(client_);
    drop();
}

void MosquittoTransport::drop() {
    read_.reset();
    write_.reset();
    socket_ = -1;
    misc_.stop();
    deadline_.stop();
    up_ = false;
    if (connecting_) {
        // The helper still holds the client: it is freed when the step ends.
        connecting_->abandoned = true;
        connecting_.reset();
        client_ = nullptr;
        return;
    }
    if (client_) {
        mosquitto* client = client_;
        client_ = nullptr;
        mosquitto_destroy(client);
    }
}

void MosquittoTransport::fail(const QString& why, bool refusedLogin) {
    const bool report = !reported_;
    reported_ = true;
    drop();
    if (!report) return;
    if (refusedLogin)
        Q_EMIT refused(why);
    else
        Q_EMIT lost(why);
}

void MosquittoTransport::note(const QString& why, bool refusedLogin) {
    if (noted_) return;  // the first word on an ending counts
    noted_ = true;
    notedWhy_ = why;
    notedRefusal_ = refusedLogin;
}

void MosquittoTransport::settle(int rc) {
    if (!client_) return;
    if (noted_) {
        fail(notedWhy_, notedRefusal_);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(ErrorText(rc));
        return;
    }
    watch();
}

void MosquittoTransport::watch() {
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
    if (write_ && client_) write_->setEnabled(mosquitto_want_write(client_));
}

void MosquittoTransport::readable() {
    if (!client_ || connecting_) return;
    const int rc = mosquitto_loop_read(client_, 16);
    if (rc == MOSQ_ERR_SUCCESS && !up_ && !noted_ && socket_ >= 0) {
        // A peer that closes during the TLS handshake leaves the socket
        // readable while the library reads nothing from it.
        char byte = 0;
        if (::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            note(QStringLiteral("connection closed by the broker"));
    }
    settle(rc);
}

void MosquittoTransport::writable() {
    if (!client_ || connecting_) return;
    settle(mosquitto_loop_write(client_, 16));
}

void MosquittoTransport::tick() {
    if (!client_ || connecting_) return;
    const int rc = mosquitto_loop_misc(client_);
    if (rc != MOSQ_ERR_SUCCESS && up_) note(QStringLiteral("no answer to the keep-alive"));
    settle(MOSQ_ERR_SUCCESS);
}

void MosquittoTransport::publish(std::vector<MqttMessage> messages) {
    if (!client_ || !up_ || messages.empty()) return;
    int rc = MOSQ_ERR_SUCCESS;
    // The library writes each message at once; corked, a poll's messages
    // leave in one segment rather than one each.
    const int fd = socket_;
    const bool cork = messages.size() > 1 && fd >= 0;
    const int on = 1;
    const int off = 0;
    if (cork) ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    for (const MqttMessage& m : messages) {
        if (unsent_ >= kMaxUnsent) break;
        rc =
            mosquitto_publish(client_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.empty() ? nullptr : m.payload.data(), 0, m.retain);
        if (rc != MOSQ_ERR_SUCCESS) break;
        ++unsent_;
    }
    if (cork && client_ && mosquitto_socket(client_) == fd)
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    settle(rc == MOSQ_ERR_NO_CONN ? MOSQ_ERR_CONN_LOST : rc);
}

void MosquittoTransport::subscribe(const std::string& filter) {
    if (!client_ || !up_) return;
    settle(mosquitto_subscribe(client_, nullptr, filter.c_str(), 0));
}

void MosquittoTransport::OnConnect(mosquitto*, void* self, int rc) {
    auto* t = static_cast<MosquittoTransport*>(self);
    if (rc == 0) {
        t->up_ = true;
        t->deadline_.stop();
        // Queued: the feed publishes at once, and the library is still in
        // the middle of this call.
        QMetaObject::invokeMethod(
            t,
            [t, attempt = t->attempt_] {
                if (t->attempt_ == attempt && t->up_) Q_EMIT t->connected();
            },
            Qt::QueuedConnection);
        return;
    }
    // 4: bad user name or password, 5: not authorised (MQTT 3.1.1).
    t->note(QString::fromUtf8(mosquitto_connack_string(rc)), rc == 4 || rc == 5);
}

void MosquittoTransport::OnDisconnect(mosquitto*, void* self, int) {
    auto* t = static_cast<MosquittoTransport*>(self);
    t->note(t->up_ ? QStringLiteral("connection lost") : QStringLiteral("cannot connect"));
}

void MosquittoTransport::OnMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* t = static_cast<MosquittoTransport*>(self);
    const QByteArray topic(msg->topic);
    const QByteArray payload(static_cast<const char*>(msg->payload), msg->payloadlen);
    QMetaObject::invokeMethod(
        t,
        [t, attempt = t->attempt_, topic, payload] {
            if (t->attempt_ == attempt && t->client_) Q_EMIT t->message(topic, payload);
        },
        Qt::QueuedConnection);
}

void MosquittoTransport::OnPublish(mosquitto*, void* self, int) {
    auto* t = static_cast<MosquittoTransport*>(self);
    if (t->unsent_ > 0) --t->unsent_;
}

}  // namespace mqtt
