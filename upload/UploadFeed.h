// The uploads to the weather networks on the station service: one
// uploader per enabled section Upload.<network>, fed from the page model's
// kinds and the link model's readings while the copy holds the serial link
// (a client copy sends nothing), with a status for the web page.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "Uploader.h"

class IniFile;
class StationService;

namespace upload {

class UploadFeed : public QObject {
    Q_OBJECT
  public:
    // None when no network is enabled.
    static std::unique_ptr<UploadFeed> Make(StationService& service, const IniFile& ini,
                                            UploadTiming timing = {});
    ~UploadFeed() override;

    const std::vector<std::unique_ptr<Uploader>>& uploaders() const { return uploaders_; }
    // `{"networks":[{"network","station","state","lastSuccess","lastError",
    // "lastErrorTime","nextAttempt","attempts"}]}`, times in ISO 8601 with the
    // local offset (null for none).
    std::string statusJson() const;
    // The readings as an observation, when they are no older than `maxAge`.
    std::optional<Observation> current(std::chrono::milliseconds maxAge) const;

  Q_SIGNALS:
    void statusChanged();

  private:
    explicit UploadFeed(StationService& service);
    void follow();
    void modeChanged();
    void readingsChanged();
    // The maps' readings by kind, with the derived values beside them.
    Observation observation() const;

    StationService& service_;
    QNetworkAccessManager network_;
    std::vector<std::unique_ptr<Uploader>> uploaders_;
};

}  // namespace upload
