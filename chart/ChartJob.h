// One chart, from the button to the image bytes, without any widget: the
// polling pauses, the peer is asked for its log, the log becomes a chart
// address, and the image is downloaded. Every step waits on a signal; the
// chart window watches the state and shows the message or decodes the
// image. A stop drops what is pending and lets polling run again.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

#include "HttpDownload.h"
#include "LogSource.h"

namespace chart {

class ChartJob : public QObject {
    Q_OBJECT
  public:
    enum class State {
        Idle,         // not started, or stopped
        AskingLog,    // the log request is out
        Downloading,  // the image is on its way
        Ready,        // image() holds the downloaded bytes
        Failed,       // message() says why there is no chart
    };

    // `host` outlives the job.
    explicit ChartJob(ChartHost& host, QObject* parent = nullptr);
    ~ChartJob() override;

    // The log request goes through `source`; with none set every request
    // goes unanswered.
    void setLogSource(LogSource* source) { logs_ = source; }
    // The download, so tests can shorten its time-outs.
    HttpDownload& download() { return download_; }

    // Starts afresh for the log `logName` ("log1h", "log12h") of the value
    // `valueKind` ("temp"...); what an earlier start left pending is dropped.
    void start(const std::string& logName, const std::string& valueKind);
    // Drops what is pending and starts polling again; back to Idle.
    void stop();
    // Drops what is pending without touching the polling (the window goes
    // away at the end).
    void cancel();

    State state() const { return state_; }
    // What the window says in this state (Polish; empty when Ready or Idle).
    const std::string& message() const { return message_; }
    // The image's bytes once Ready (JPEG from the chart service).
    const QByteArray& image() const { return download_.body(); }
    // The window's title for the chart asked for last.
    const std::string& title() const { return title_; }
    // The base address read for the last chart, named by the download-error
    // message.
    const std::string& lastBaseUrl() const { return lastBaseUrl_; }

  Q_SIGNALS:
    void stateChanged(chart::ChartJob::State state);

  private:
    void setState(State state, const std::string& message = {});
    void logReceived(const std::string& command, const std::string& jid,
                     const std::optional<std::string>& reply);
    void downloaded(DownloadResult result);

    ChartHost& host_;
    LogSource* logs_ = nullptr;
    HttpDownload download_;
    State state_ = State::Idle;
    std::string message_;
    std::string title_;
    std::string valueKind_;
    std::string lastBaseUrl_;
    // Bumped by every start and stop, so a late answer for an earlier
    // chart is dropped.
    std::uint64_t generation_ = 0;
};

}  // namespace chart
