/*
 * Carries one MQTT attempt at a time from open() to a single report of its end, driving
 * libmosquitto with socket notifiers and a timer. open() builds the client and hands the connect
 * step to a helper thread; connectStepDone() then starts the timer and the notifiers, whose
 * handlers run the library. Library callbacks fire inside those calls, so they never free the
 * client: they note an ending or queue a signal. settle() acts on the note once the library has
 * returned, end() picks the reason, and fail() frees the client and reports. After settle(), end()
 * or fail(), client_ may be null.
 */
#include "MosquittoTransport.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <QThread>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "PasswordStore.h"

namespace mqtt {

namespace {

constexpr int kMiscMs = 1000;  // keep-alive pings and their time-outs

// Runs the library's global set-up once per process, however many transports are made.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// `error` is an errno saved earlier, needed when the failing call ran on the helper thread, since
// errno is kept per thread. With 0 the current errno is used, so nothing that may change it can
// come between the failing call and this one.
QString ErrorText(int rc, int error = 0) {
    if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(error ? error : errno));
    if (rc == MOSQ_ERR_CONN_LOST) return QStringLiteral("connection lost");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// What a certificate verification error means for the user.
Fault VerifyFault(long error) {
    // Every way a chain can fail to reach a known root counts as an unknown CA: a broker with a
    // self-signed certificate gives DEPTH_ZERO_SELF_SIGNED_CERT and so TlsUnknownCa. A certificate
    // that is not valid yet shares TlsExpired with one that has run out.
    switch (error) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return Fault::TlsUnknownCa;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return Fault::TlsNameMismatch;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return Fault::TlsExpired;
        default:
            return Fault::TlsOther;
    }
}

bool IsIpAddress(const std::string& host) {
    // Large enough for either address family; only inet_pton's result matters, which is 1 for a
    // well-formed address and 0 for a host name.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

// What OpenSSL's verification of the broker's certificate found; written
// by VerifyPeer inside library calls of the attempt, read after them.
struct MosquittoTransport::TlsVerdict {
    bool sawCertificate = false;  // the broker sent one: it does speak TLS
    long error = X509_V_OK;       // the first verification error
};

// The connect step's own data: the helper thread touches only this.
struct MosquittoTransport::Connecting {
    // Once the attempt is abandoned this is the only pointer left to the client, and
    // connectStepDone() destroys it.
    mosquitto* client = nullptr;
    std::string host;
    int port = 0;
    int keepAlive = 0;
    // rc and error are written by the helper and read in connectStepDone(), after the helper's
    // finished signal.
    int rc = MOSQ_ERR_SUCCESS;
    int error = 0;
    bool abandoned = false;               // main thread only: the attempt was given up
    std::shared_ptr<TlsVerdict> verdict;  // kept while the helper may use the client
};

MosquittoTransport::MosquittoTransport(QObject* parent, int connectDeadlineMs)
    : MqttTransport(parent), connectDeadlineMs_(connectDeadlineMs) {
    InitLibrary();
    misc_.setInterval(kMiscMs);
    connect(&misc_, &QTimer::timeout, this, [this] { tick(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { expired(); });
}

// OpenSSL calls this for certificates that pass as well as for those that fail, so any call proves
// that a certificate came. `ok` is returned unchanged: the callback records the outcome and never
// overrules it.
int MosquittoTransport::VerifyPeer(int ok, X509_STORE_CTX* store) {
    // The way back from the store to this attempt: the store's extra data holds the SSL, its
    // context holds the TlsVerdict that useTls() attached.
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* verdict =
        ssl ? static_cast<TlsVerdict*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    if (verdict) {
        verdict->sawCertificate = true;
        if (!ok && verdict->error == X509_V_OK) verdict->error = X509_STORE_CTX_get_error(store);
    }
    return ok;
}

// On failure the attempt has already been ended through fail(), which frees client_, so the caller
// has nothing to do but return.
bool MosquittoTransport::useTls(const ConnectParams& p) {
    // The library's own TLS set-up verifies the host name in a callback of
    // its own and keeps no reason; this context does both through OpenSSL.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        fail(QStringLiteral("cannot set up TLS"));
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A CA file given by the user takes the place of the system's certificates; it is not added to
    // them.
    const bool trusted = p.caFile.empty()
                             ? SSL_CTX_set_default_verify_paths(ctx) == 1
                             : SSL_CTX_load_verify_locations(ctx, p.caFile.c_str(), nullptr) == 1;
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    // A wildcard in the certificate must stand for a whole label: "mq*.home.lan" does not match
    // mq1.home.lan.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address has to be compared with the certificate's IP entries, a name with its DNS names;
    // an address set as a host name would not match an IP entry.
    const bool named = IsIpAddress(p.host)
                           ? X509_VERIFY_PARAM_set1_ip_asc(param, p.host.c_str()) == 1
                           : X509_VERIFY_PARAM_set1_host(param, p.host.c_str(), 0) == 1;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &MosquittoTransport::VerifyPeer);
    verdict_ = std::make_shared<TlsVerdict>();
    // The context holds a bare pointer, so the verdict must outlive the client: verdict_ keeps it,
    // and so does the connect job while the helper runs.
    SSL_CTX_set_app_data(ctx, verdict_.get());
    // With this option on, the library would lay its own TLS settings over the context.
    int rc = mosquitto_int_option(client_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    // The client takes a reference of its own and frees it with itself.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_void_option(client_, MOSQ_OPT_SSL_CTX, ctx);
    // Freed before the results above are looked at, so that each failure return below leaves no
    // reference behind.
    SSL_CTX_free(ctx);
    if (!trusted) {
        fail(p.caFile.empty() ? QStringLiteral("cannot use the system's certificates")
                              : QStringLiteral("cannot use the CA file %1")
                                    .arg(QString::fromStdString(p.caFile)));
        return false;
    }
    if (!named || rc != MOSQ_ERR_SUCCESS) {
        fail(QStringLiteral("cannot set up TLS: %1")
                 .arg(named ? ErrorText(rc) : QStringLiteral("bad host name")));
        return false;
    }
    return true;
}

MosquittoTransport::~MosquittoTransport() {
    reported_ = true;
    drop();
}

void MosquittoTransport::open(ConnectParams p) {
    reported_ = true;  // the earlier attempt ends without a word
    drop();
    // Signals queued by the earlier attempt carry its number and are dropped when they no longer
    // match.
    ++attempt_;
    reported_ = false;
    noted_ = false;
    unsent_ = 0;
    tls_ = p.tls;
    tlsReply_ = false;
    reached_ = false;
    answered_ = false;
    // Only after drop(): a client destroyed there may have a context that still points at the
    // verdict.
    verdict_.reset();
    maxPayload_ = p.maxPayloadBytes;
    // true asks for a clean session, so the broker keeps no subscriptions between attempts; `this`
    // comes back as `self` in the callbacks.
    client_ = mosquitto_new(p.clientId.c_str(), true, this);
    if (!client_) {
        secret::WipeSecret(p.password);
        fail(QStringLiteral("cannot make an MQTT client"));
        return;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Small writes leave at once instead of waiting for an acknowledgement; publish() gathers its
    // batches with TCP_CORK instead.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client_, &MosquittoTransport::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MosquittoTransport::OnDisconnect);
    mosquitto_message_callback_set(client_, &MosquittoTransport::OnMessage);
    mosquitto_publish_callback_set(client_, &MosquittoTransport::OnPublish);
    int rc = MOSQ_ERR_SUCCESS;
    if (!p.user.empty())
        rc = mosquitto_username_pw_set(client_, p.user.c_str(),
                                       p.password.empty() ? nullptr : p.password.c_str());
    // The library has made its own copy by now. The wipe comes before the check of rc, so a
    // failure does not skip it.
    secret::WipeSecret(p.password);
    // The will travels in the CONNECT packet, so it has to be set before the connect step. It is
    // sent with QoS 1.
    if (rc == MOSQ_ERR_SUCCESS && !p.will.topic.empty())
        rc = mosquitto_will_set(client_, p.will.topic.c_str(),
                                static_cast<int>(p.will.payload.size()), p.will.payload.data(), 1,
                                p.will.retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(ErrorText(rc));
        return;
    }
    if (p.tls && !useTls(p)) return;
    // Started before the helper, so a slow host name lookup counts towards the deadline too.
    deadline_.start(connectDeadlineMs_);
    // Shared by the helper and the finished handler, so it stays alive when drop() lets go of
    // connecting_.
    auto job = std::make_shared<Connecting>();
    job->client = client_;
    job->verdict = verdict_;
    job->host = p.host;
    job->port = p.port;
    job->keepAlive = p.keepAliveSeconds;
    connecting_ = job;
    // The host name lookup and the start of the connection, off this thread.
    QThread* helper = QThread::create([job] {
        job->rc =
            mosquitto_connect_async(job->client, job->host.c_str(), job->port, job->keepAlive);
        // Saved at once and on this thread: the main thread has an errno of its own.
        job->error = errno;
    });
    // Queued, so that connectStepDone() runs on this object's thread, not the helper's.
    connect(
        helper, &QThread::finished, this, [this, job] { connectStepDone(job); },
        Qt::QueuedConnection);
    connect(helper, &QThread::finished, helper, &QObject::deleteLater);
    helper->start();
}

void MosquittoTransport::connectStepDone(const std::shared_ptr<Connecting>& job) {
    // Uses the job's client, not client_, which may already belong to a newer attempt.
    if (job->abandoned) {
        mosquitto_destroy(job->client);
        return;
    }
    // From here the client is this thread's alone: drop() may destroy it directly, and the
    // handlers no longer turn back at once.
    connecting_.reset();
    if (job->rc != MOSQ_ERR_SUCCESS) {
        // On a busy machine the whole TLS handshake may have run in there.
        end(ErrorText(job->rc, job->error));
        return;
    }
    misc_.start();
    watch();
}

void MosquittoTransport::close() {
    ++attempt_;
    reported_ = true;  // asked for: nothing to report
    // A proper DISCONNECT tells the broker to discard the will. OnDisconnect may note an end
    // during this call, but with reported_ set nothing is emitted.
    if (client_ && up_) mosquitto_disconnect(client_);
    drop();
}

// Frees what the attempt holds and emits nothing; a second call does no harm. The notifiers go
// before the client, because destroying it closes the socket they watch.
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

void MosquittoTransport::fail(const QString& why, Fault fault, bool refusedLogin) {
    // The flag is read, set and the client dropped before the signal goes out, so a slot may call
    // open() at once: setting reported_ after the signal would silence the new attempt.
    const bool report = !reported_;
    reported_ = true;
    drop();
    if (!report) return;
    if (refusedLogin)
        Q_EMIT refused(why, fault);
    else
        Q_EMIT lost(why, fault);
}

// A refused sign-in shows why the first note wins: OnConnect notes the refusal, and the "cannot
// connect" that OnDisconnect may add afterwards is ignored.
void MosquittoTransport::note(const QString& why, Fault fault, bool refusedLogin) {
    if (noted_) return;  // the first word on an ending counts
    noted_ = true;
    notedWhy_ = why;
    notedFault_ = fault;
    notedRefusal_ = refusedLogin;
}

// Fills `why` only when it returns something other than Fault::Other. After the sign-in the
// handshake is over, so it has nothing to say.
Fault MosquittoTransport::handshakeFault(QString& why) const {
    if (up_) return Fault::Other;
    if (!tls_) {
        if (tlsReply_) {
            why = QStringLiteral("the broker answered with TLS");
            return Fault::PlainToTls;
        }
        if (reached_ && !answered_) {
            // What a TLS listener does with plain MQTT.
            why = QStringLiteral("connection closed before any answer");
            return Fault::PlainToTls;
        }
        return Fault::Other;
    }
    if (!verdict_) return Fault::Other;
    // A failed verification is tested first, since it is a definite reason, while a missing
    // certificate is only inferred from silence.
    if (verdict_->error != X509_V_OK) {
        why = QString::fromUtf8(X509_verify_cert_error_string(verdict_->error));
        return VerifyFault(verdict_->error);
    }
    if (!verdict_->sawCertificate && reached_) {
        // Connected, and the peer ended it without sending a certificate:
        // it does not speak TLS.
        why = QStringLiteral("the broker sent no TLS certificate");
        return Fault::TlsToPlain;
    }
    return Fault::Other;
}

void MosquittoTransport::end(const QString& error) {
    QString why;
    // A refusal of the sign-in is the broker's own MQTT answer, so the handshake is not to blame.
    // Any other note gives way to a handshake fault: plain MQTT closed without a byte is noted as
    // "connection closed by the broker" but reported as PlainToTls.
    const Fault fault = noted_ && notedRefusal_ ? Fault::Other : handshakeFault(why);
    if (fault != Fault::Other)
        fail(why, fault);
    else if (noted_)
        fail(notedWhy_, notedFault_, notedRefusal_);
    else
        fail(error);
}

// Handlers pass the result of their library call through here. A note ends the attempt even when
// rc is success.
void MosquittoTransport::settle(int rc) {
    if (!client_) return;
    if (noted_ || rc != MOSQ_ERR_SUCCESS) {
        end(ErrorText(rc));
        return;
    }
    watch();
}

void MosquittoTransport::expired() {
    if (!client_) return;
    const int wait = connectDeadlineMs_ / 1000;
    // During the connect step socket_ is still -1, so reached_ stays false and the report is that
    // no connection was made.
    noteReached();
    // The three cases follow the stages of an attempt: no TCP connection, TCP but no certificate,
    // then everything except the CONNACK. With the default 30000 ms, `wait` is 30.
    if (!reached_)
        fail(QStringLiteral("no connection within %1 s").arg(wait));
    else if (tls_ && verdict_ && !verdict_->sawCertificate)
        fail(QStringLiteral("no answer to the TLS handshake within %1 s").arg(wait));
    else
        fail(QStringLiteral("%1 s").arg(wait), Fault::NoConnack);
}

void MosquittoTransport::watch() {
    const int fd = client_ ? mosquitto_socket(client_) : -1;
    // The library opens and closes the socket itself, so the notifiers are rebuilt whenever its
    // descriptor differs, for instance from -1 to 7 after the connect step.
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
    // An idle socket is nearly always writable; left on, this notifier would fire without pause.
    if (write_ && client_) write_->setEnabled(mosquitto_want_write(client_));
}

void MosquittoTransport::noteReached() {
    if (reached_ || socket_ < 0) return;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    // getpeername() fails on a socket that is not connected yet, so its success alone is the
    // answer and the address is not used.
    reached_ = ::getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

void MosquittoTransport::readable() {
    if (!client_ || connecting_) return;
    noteReached();
    if (!up_ && socket_ >= 0) {
        // Before the broker's answer, a look at what came: a peer that ends
        // the connection during the TLS handshake leaves the socket readable
        // while the library reads nothing from it, and a TLS listener
        // answers plain MQTT with a TLS record (alert or handshake) or a
        // reset, never a CONNACK.
        unsigned char head[3] = {};
        // Peeked, so the bytes stay for mosquitto_loop_read(), and without waiting, so the window
        // thread cannot block here.
        const ssize_t n = ::recv(socket_, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            reached_ = true;
            answered_ = true;
            // A TLS record starts with its type (0x15 alert, 0x16 handshake) and version 3.0 to
            // 3.4: 15 03 03 matches, while a CONNACK, 20 02 00, does not. Fewer than three bytes
            // prove nothing.
            tlsReply_ = tlsReply_ || (!tls_ && n == 3 && (head[0] == 0x15 || head[0] == 0x16) &&
                                      head[1] == 0x03 && head[2] <= 0x04);
        } else if (n == 0 || errno == ECONNRESET) {
            // Set by hand because a reset socket may no longer have a peer name for noteReached()
            // to find.
            reached_ = true;
            note(QStringLiteral("connection closed by the broker"));
            settle(MOSQ_ERR_SUCCESS);
            return;
        }
    }
    settle(mosquitto_loop_read(client_, 16));
}

void MosquittoTransport::writable() {
    if (!client_ || connecting_) return;
    // Catches a TCP connection that is made before the peer has sent anything.
    noteReached();
    settle(mosquitto_loop_write(client_, 16));
}

void MosquittoTransport::tick() {
    if (!client_ || connecting_) return;
    const int rc = mosquitto_loop_misc(client_);
    // Before the sign-in a bare error here does not end the attempt, which stays under deadline_;
    // only a note makes settle() end it.
    if (rc != MOSQ_ERR_SUCCESS && up_) note(QStringLiteral("no answer to the keep-alive"));
    settle(MOSQ_ERR_SUCCESS);
}

void MosquittoTransport::publish(std::vector<MqttMessage> messages) {
    // Messages given before the sign-in are dropped, not kept for later.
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
        // At the limit the rest of the batch is dropped; OnPublish brings the count down again as
        // messages are written.
        if (unsent_ >= kMaxUnsent) break;
        rc =
            mosquitto_publish(client_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.empty() ? nullptr : m.payload.data(), 0, m.retain);
        if (rc != MOSQ_ERR_SUCCESS) break;
        ++unsent_;
    }
    // The library may have closed the socket during the loop, so the cork is lifted only if the
    // client still has the same descriptor.
    if (cork && client_ && mosquitto_socket(client_) == fd)
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    // Having no connection here means it went away during the batch, so it is reported as lost.
    settle(rc == MOSQ_ERR_NO_CONN ? MOSQ_ERR_CONN_LOST : rc);
}

// Takes effect only once signed in, and has to be repeated after each connected(), as the session
// starts clean.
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
                // open() or close() may have run since this was queued; either one changes
                // attempt_, so a stale connected() is not emitted.
                if (t->attempt_ == attempt && t->up_) Q_EMIT t->connected();
            },
            Qt::QueuedConnection);
        return;
    }
    // 4: bad user name or password, 5: not authorised (MQTT 3.1.1).
    const bool refusal = rc == 4 || rc == 5;
    // Only noted: the client cannot be freed inside its own callback. Codes 4 and 5 end in
    // refused(), the others in lost().
    t->note(QString::fromUtf8(mosquitto_connack_string(rc)),
            rc == 4   ? Fault::BadLogin
            : rc == 5 ? Fault::NotAuthorised
                      : Fault::Other,
            refusal);
}

void MosquittoTransport::OnDisconnect(mosquitto*, void* self, int) {
    auto* t = static_cast<MosquittoTransport*>(self);
    t->note(t->up_ ? QStringLiteral("connection lost") : QStringLiteral("cannot connect"));
}

void MosquittoTransport::OnMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* t = static_cast<MosquittoTransport*>(self);
    // Copied, because the message belongs to the library and is gone by the time the queued signal
    // runs. A payload of exactly maxPayload_ bytes still passes.
    const QByteArray topic(msg->topic);
    // Looked at in the library's own message: an oversized payload is never
    // copied.
    if (msg->payloadlen < 0 || msg->payloadlen > t->maxPayload_) {
        QMetaObject::invokeMethod(
            t,
            [t, attempt = t->attempt_, topic, bytes = qint64(msg->payloadlen)] {
                if (t->attempt_ == attempt && t->client_) Q_EMIT t->oversized(topic, bytes);
            },
            Qt::QueuedConnection);
        return;
    }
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
    // The library may call this from within mosquitto_publish(), before publish() has counted the
    // message; the test keeps the count from going below 0.
    if (t->unsent_ > 0) --t->unsent_;
}

}  // namespace mqtt
