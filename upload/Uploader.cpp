/*
 * Carries out one network's uploads, over HTTP or an APRS-IS socket, and decides when the next one
 * comes. An attempt starts from the due timer, a passed reading or activation, and unless it is
 * cut off by deactivation it ends in finish, which updates the status and has schedule set the
 * timer again. One deadline timer spans the attempt, and while it is active an upload is running.
 * cancel tears down a running transfer without reporting it, so a path that reports a failure
 * after it calls finish itself.
 */
#include "Uploader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <algorithm>

#include "Journal.h"
#include "PasswordStore.h"
#include "Requests.h"

namespace upload {

namespace {

using std::chrono::milliseconds;

std::string Seconds(milliseconds ms) {
    // Rounded up, so a short wait never reads as 0 s: 1 ms gives 1 s, 1500 ms gives 2 s.
    return std::to_string((ms.count() + 999) / 1000) + " s";
}

// What an HTTP status means for these networks.
std::string HttpReason(int status) {
    std::string reason = "HTTP " + std::to_string(status);
    switch (status) {
        case 400:
            return reason + ", serwer odrzucił dane";
        case 401:
        case 403:
            return reason + ", odmowa: błędny StationId albo Key";
        case 404:
            return reason + ", nie ma takiego adresu (Url)";
        case 409:
            return reason + ", pomiar za wcześnie po poprzednim";
        case 429:
            return reason + ", za dużo wysyłek";
        default:
            // 503 gets the server-error text; a status without a meaning of its own here, such as
            // 418, is given as the bare number.
            return status >= 500 ? reason + ", błąd serwera" : reason;
    }
}

// Qt's own error texts name the address, and so the query with the key:
// the reason is told from the error code.
std::string NetworkReason(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return "połączenie odrzucone";
        case QNetworkReply::RemoteHostClosedError:
            return "serwer zamknął połączenie";
        case QNetworkReply::HostNotFoundError:
            return "nieznany host";
        case QNetworkReply::TimeoutError:
            return "brak odpowiedzi";
        case QNetworkReply::SslHandshakeFailedError:
            return "TLS: certyfikat serwera nie został przyjęty";
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return "brak sieci";
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return "błąd serwera proxy";
        case QNetworkReply::ProtocolUnknownError:
            return "nieznany protokół w Url";
        default:
            return "błąd sieci (kod " + std::to_string(static_cast<int>(error)) + ")";
    }
}

std::string SocketReason(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return "połączenie odrzucone";
        case QAbstractSocket::RemoteHostClosedError:
            return "serwer zamknął połączenie";
        case QAbstractSocket::HostNotFoundError:
            return "nieznany host";
        case QAbstractSocket::NetworkError:
            return "brak sieci";
        default:
            return "błąd sieci (kod " + std::to_string(static_cast<int>(error)) + ")";
    }
}

// Windy's 429 names the seconds to wait in its body; the header may too.
std::optional<milliseconds> RetryAfter(QNetworkReply& reply, const QByteArray& body) {
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    // -1 stands for "not found". A body that is no JSON object parses to an empty one, and a
    // retry_after that is no number also gives -1, so both lead on to the header.
    double seconds = -1;
    if (json.contains(QStringLiteral("retry_after")))
        seconds = json.value(QStringLiteral("retry_after")).toDouble(-1);
    // Only the header's form in seconds is understood; a date fails the conversion and counts as
    // no wait given.
    if (seconds < 0 && reply.hasRawHeader("Retry-After")) {
        bool ok = false;
        seconds = reply.rawHeader("Retry-After").trimmed().toDouble(&ok);
        if (!ok) seconds = -1;
    }
    // A wait of more than a day is dropped, not shortened, and finish then goes by its own
    // backoff. Fractions survive: 2.5 becomes 2500 ms.
    if (seconds < 0 || seconds > 86400) return std::nullopt;
    return milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

Uploader::Uploader(UploadSettings settings, std::string key, StationLocation location,
                   QNetworkAccessManager& network, UploadTiming timing, std::string problem,
                   QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      key_(std::move(key)),
      location_(location),
      network_(network),
      timing_(timing),
      problem_(std::move(problem)) {
    status_.network = InfoOf(settings_.network).name;
    status_.stationId = settings_.stationId;
    // A problem known from the start is shown as a failure right away, because attempt returns
    // early on it and finish would never get to report it.
    if (!problem_.empty()) {
        status_.failing = true;
        status_.lastError = problem_;
        status_.lastErrorAt = QDateTime::currentDateTimeUtc();
    }
    // Single shot: finish sets it anew each time, so the interval runs from the end of one upload,
    // not from its start.
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, [this] { due(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // The transfer is cut off before the failure is reported, so that a late answer cannot
        // bring a second finish for the same attempt.
        cancel();
        finish(false, "brak odpowiedzi w " + Seconds(timing_.deadline));
    });
}

Uploader::~Uploader() {
    // Disconnects the handlers, which use this object's members, before those members go away.
    cancel();
    secret::WipeSecret(key_);
}

void Uploader::setObservation(const Observation& observation) {
    // An observation without fields leaves the uploader waiting, so the next reading gets its
    // chance.
    if (!observation.any()) return;
    // An active deadline means an attempt is running, and a second one must not start over it.
    if (!wantsReading() || deadline_.isActive()) return;
    observation_ = observation;
    attempt();
}

void Uploader::setActive(bool active) {
    // Repeating the same state does nothing; otherwise a second activation would start an upload
    // outside the interval.
    if (active == active_) return;
    active_ = active;
    if (!active) {
        cancel();
        next_.stop();
        // Back to waiting, so that the return of the link uploads at once or with the next reading
        // and does not sit out the old interval. backoff_ is kept: a failure after the return goes
        // on doubling from there.
        waitingForReading_ = true;
        status_.nextAttempt.reset();
        Q_EMIT statusChanged();
        return;
    }
    if (takeCurrent())
        attempt();
    else if (askReading_ && problem_.empty())
        askReading_();
}

bool Uploader::takeCurrent() {
    // observation_ is replaced only by a reading that is fresh enough and has at least one field;
    // on false it keeps its old value.
    std::optional<Observation> now = current_ ? current_(timing_.maxAge) : std::nullopt;
    if (!now || !now->any()) return false;
    observation_ = std::move(now);
    return true;
}

void Uploader::due() {
    // The planned time has passed. Without a fresh reading the status shows no next attempt until
    // one arrives through setObservation and the upload ends.
    status_.nextAttempt.reset();
    if (takeCurrent()) return attempt();
    // The next reading brings the upload.
    waitingForReading_ = true;
    Q_EMIT statusChanged();
    if (askReading_) askReading_();
}

void Uploader::attempt() {
    // The gate for all callers, which must have filled observation_ beforehand: both transports
    // dereference it.
    if (!problem_.empty() || !active_) return;
    waitingForReading_ = false;
    ++status_.attempts;
    status_.nextAttempt.reset();
    // Started before the transport, so that name lookup and connecting count towards the limit
    // too.
    deadline_.start(timing_.deadline);
    if (settings_.network == Network::CWOP)
        attemptAprs();
    else
        attemptHttp();
}

void Uploader::attemptHttp() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::string query =
        settings_.network == Network::Windy
            ? WindyQuery(*observation_, settings_.stationId, now)
            : ImperialQuery(settings_.network, *observation_, settings_.stationId, key_, now);
    // An address that already has a query, such as one ending in ?a=1, gets the fields after "&",
    // so no second "?" appears.
    const std::string url =
        settings_.url + (settings_.url.find('?') == std::string::npos ? "?" : "&") + query;
    // The query is percent-encoded already, hence fromEncoded. Strict mode makes a malformed
    // address invalid instead of repairing it, and the check below relies on that.
    QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Wiatrownik/1.1"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (settings_.network == Network::Windy)
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + key_));
    if (!request.url().isValid()) {
        // attempt has started the deadline already; left running, it would report a second failure
        // for this attempt. finish still plans another try.
        deadline_.stop();
        return finish(false, "błędny Url w sekcji Upload." + status_.network);
    }
    if (!settings_.caFile.empty()) {
        // Read once: the file is trusted as it was at the first upload.
        if (!tls_) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            const QList<QSslCertificate> added =
                QSslCertificate::fromPath(QString::fromStdString(settings_.caFile));
            // tls_ stays empty on this path, so the next attempt reads the file again.
            if (added.isEmpty()) {
                deadline_.stop();
                return finish(false,
                              "nie można odczytać certyfikatów z CAFile " + settings_.caFile);
            }
            // Added to the default configuration, so the system's certificates stay accepted
            // beside those of the file.
            tls.addCaCertificates(added);
            tls_ = std::make_unique<QSslConfiguration>(tls);
        }
        request.setSslConfiguration(*tls_);
    }
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::finished, this, [this] { httpFinished(); });
}

void Uploader::httpFinished() {
    QNetworkReply* reply = reply_.data();
    if (!reply) return;
    // Let go before finish, so that a cancel set off by a listener of statusChanged does not find
    // a finished reply. deleteLater, because this runs inside the reply's own signal.
    reply_.clear();
    reply->deleteLater();
    deadline_.stop();
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->read(64 * 1024);
    // No status code means that no HTTP answer came, and only then does Qt's error code give the
    // reason. With an answer the status decides, as Qt reports an error for a 404 as well.
    if (!code.isValid()) return finish(false, NetworkReason(reply->error()));
    const int status = code.toInt();
    if (status == 429) return finish(false, HttpReason(status), RetryAfter(*reply, body));
    if (status < 200 || status > 299) return finish(false, HttpReason(status));
    // The old WU answer to a wrong identity is a 200 that says so.
    if (body.contains("INVALIDPASSWORDID"))
        return finish(false, "odmowa: błędny StationId albo Key");
    finish(true, {});
}

void Uploader::attemptAprs() {
    socket_ = new QTcpSocket(this);
    aprsInput_.clear();
    // Both fields are left from the connection before; a stale true would keep aprsRead from
    // sending.
    packetSent_ = false;
    connect(socket_, &QTcpSocket::connected, this, [this] {
        socket_->write(QByteArray::fromStdString(AprsLogin(settings_.stationId, key_) + "\r\n"));
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { aprsRead(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        // The login's bytes raise this signal too, but packetSent_ is still false then and the
        // connection stays open. Once the packet has left the buffer, the socket closes.
        if (packetSent_ && socket_->bytesToWrite() == 0) socket_->disconnectFromHost();
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        // Worked out before cancel, which sets socket_ to null. Success means that the packet left
        // the write buffer; no answer to it is awaited.
        const bool sent = packetSent_ && socket_->bytesToWrite() == 0;
        cancel();
        if (sent)
            finish(true, {});
        else
            finish(false, "serwer zamknął połączenie przed przyjęciem pakietu");
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() says it
        // Cuts the socket's signals first, so that a disconnected following this error cannot
        // finish the attempt again.
        cancel();
        finish(false, SocketReason(e));
    });
    socket_->connectToHost(QString::fromStdString(settings_.host),
                           static_cast<quint16>(settings_.port));
}

void Uploader::aprsRead() {
    aprsInput_ += socket_->readAll().toStdString();
    // Only the last 8192 bytes are kept. The text is gathered because a line may arrive in pieces,
    // and one without its line end waits for the next read.
    if (aprsInput_.size() > 8192) aprsInput_.erase(0, aprsInput_.size() - 8192);
    // Later input is still drained from the socket, but a second packet is not sent.
    if (packetSent_) return;
    // The server answers the login with "# logresp CALL verified|unverified, ...".
    std::size_t start = 0;
    for (std::size_t end; (end = aprsInput_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        // Only the beginning of the line is compared, so the packet goes out whether the login was
        // verified or not; a greeting line is passed over.
        if (aprsInput_.compare(start, 10, "# logresp ") != 0) continue;
        const std::string packet =
            AprsPacket(*observation_, settings_.stationId, location_.latitude.value_or(0),
                       location_.longitude.value_or(0), QDateTime::currentDateTimeUtc());
        // Set before the write, because the bytesWritten handler goes by it to close the
        // connection.
        packetSent_ = true;
        socket_->write(QByteArray::fromStdString(packet + "\r\n"));
        return;
    }
}

void Uploader::cancel() {
    deadline_.stop();
    if (QNetworkReply* reply = reply_.data()) {
        // Cleared and disconnected before abort, which emits finished on the spot; otherwise
        // httpFinished would run and report a failure for an upload that was only called off. The
        // socket below gets the same order because of its disconnected signal.
        reply_.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (socket_) {
        QTcpSocket* socket = std::exchange(socket_, nullptr);
        socket->disconnect(this);
        socket->abort();
        // Not deleted directly, because cancel is also called from the socket's own handlers.
        socket->deleteLater();
    }
}

std::string Uploader::withoutKey(std::string text) const {
    // find matches an empty string at position 0, so without this return a network without a key
    // would loop here.
    if (key_.empty()) return text;
    for (std::size_t at; (at = text.find(key_)) != std::string::npos;)
        text.replace(at, key_.size(), "***");
    return text;
}

void Uploader::finish(bool ok, const std::string& reason,
                      std::optional<std::chrono::milliseconds> retryAfter) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::string name = "wysyłka do " + status_.network;
    // The LL makes the product long long; as an int it would overflow above 2147483 seconds.
    milliseconds wait = timing_.interval.value_or(milliseconds(settings_.intervalSeconds * 1000LL));
    if (ok) {
        if (status_.failing) journal::log(name + ": znowu działa");
        status_.failing = false;
        status_.lastSuccess = now;
        backoff_ = milliseconds(0);
    } else {
        // By default the waits are 60, 120, 240, 480 and 960 s, then 1800, as 1920 is over the
        // limit. A success sets backoff_ to 0, and the series starts again.
        backoff_ = backoff_.count() == 0 ? timing_.firstBackoff
                                         : std::min(backoff_ * 2, timing_.maxBackoff);
        // The longer of the two counts: after a first failure a server asking for 90 s gets 90,
        // one asking for 10 gets 60. The server's wait does not enter backoff_.
        wait = std::max(backoff_, retryAfter.value_or(milliseconds(0)));
        status_.lastError = withoutKey(reason);
        status_.lastErrorAt = now;
        // Tested before failing is set, so only the first failure in a row reaches the journal,
        // while lastError follows each one.
        if (!status_.failing)
            journal::log(journal::Level::Warning, name + ": nie działa (" + status_.lastError +
                                                      "); następna próba za " + Seconds(wait));
        status_.failing = true;
    }
    schedule(wait);
}

void Uploader::schedule(milliseconds delay) {
    // finish has set the other fields by now, so a listener of statusChanged sees the complete
    // result together with the next time.
    status_.nextAttempt = QDateTime::currentDateTimeUtc().addMSecs(delay.count());
    next_.start(delay);
    Q_EMIT statusChanged();
}

}  // namespace upload
