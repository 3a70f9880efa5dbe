// One network's uploads: the first with the first valid reading after the
// start, then one every interval, each over Qt Network from the event
// loop (HTTP GET through a QNetworkAccessManager, or one short APRS-IS
// connection for CWOP) with a deadline. A network that fails waits 1 min,
// then twice as long after each further failure, at most 30 min, or as
// long as its answer asks; the journal hears of the first failure and of
// the first success after it. The key is never in a status, a journal
// line or an error text.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Observation.h"
#include "UploadSettings.h"

class QNetworkAccessManager;
class QNetworkReply;
class QSslConfiguration;
class QTcpSocket;

namespace upload {

// The waits of an upload; tests shorten them.
struct UploadTiming {
    std::chrono::milliseconds deadline{15000};
    std::chrono::milliseconds firstBackoff{60000};
    std::chrono::milliseconds maxBackoff{1800000};
    // A reading older than this is not sent (CWOP stamps a packet with its
    // arrival).
    std::chrono::milliseconds maxAge{120000};
    // Replaces the section's IntervalSeconds (tests that cannot wait
    // minutes); none keeps it.
    std::optional<std::chrono::milliseconds> interval;
};

struct UploadStatus {
    std::string network;
    std::string stationId;
    bool failing = false;
    std::optional<QDateTime> lastSuccess;  // UTC
    std::string lastError;                 // "" before any failure
    std::optional<QDateTime> lastErrorAt;
    std::optional<QDateTime> nextAttempt;  // none while it waits for a reading
    int attempts = 0;
};

class Uploader : public QObject {
    Q_OBJECT
  public:
    // `key` is the plain key ("" for none); `problem`, when not empty, says
    // why the network is never tried (no key, no place for CWOP).
    Uploader(UploadSettings settings, std::string key, StationLocation location,
             QNetworkAccessManager& network, UploadTiming timing, std::string problem = {},
             QObject* parent = nullptr);
    ~Uploader() override;

    // The readings now, when they are no older than the given age (none
    // else); asked when an upload is due.
    using Current = std::function<std::optional<Observation>(std::chrono::milliseconds maxAge)>;
    void setCurrent(Current current) { current_ = std::move(current); }
    // True while an upload waits for the next reading: only then does the
    // feed pass each reading on, so a poll costs nothing otherwise.
    bool wantsReading() const { return waitingForReading_ && active_ && problem_.empty(); }
    // A new reading (one without any field counts as none).
    void setObservation(const Observation& observation);
    // Uploads only while the copy holds the serial link.
    void setActive(bool active);
    // Called when a fresh reading is wanted and none came (a serving copy
    // does not poll).
    void setReadingWanted(std::function<void()> ask) { askReading_ = std::move(ask); }

    const UploadStatus& status() const { return status_; }
    Network network() const { return settings_.network; }

  Q_SIGNALS:
    void statusChanged();

  private:
    void due();
    void attempt();
    void attemptHttp();
    void attemptAprs();
    void httpFinished();
    void aprsRead();
    void finish(bool ok, const std::string& reason,
                std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);
    void schedule(std::chrono::milliseconds delay);
    void cancel();
    bool takeCurrent();
    std::string withoutKey(std::string text) const;

    UploadSettings settings_;
    std::string key_;
    StationLocation location_;
    QNetworkAccessManager& network_;
    UploadTiming timing_;
    std::string problem_;
    std::function<void()> askReading_;
    Current current_;

    bool active_ = false;
    bool waitingForReading_ = true;
    std::optional<Observation> observation_;
    std::chrono::milliseconds backoff_{0};

    QTimer next_;
    QTimer deadline_;
    std::unique_ptr<QSslConfiguration> tls_;  // with CAFile's certificates
    QPointer<QNetworkReply> reply_;
    QTcpSocket* socket_ = nullptr;
    std::string aprsInput_;
    bool packetSent_ = false;
    UploadStatus status_;
};

}  // namespace upload
