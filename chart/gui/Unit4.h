// The chart window: asks the remote peer for a log, turns it into the
// address of a chart image, downloads the image and shows it. Every step
// waits on a signal, so the window stays responsive and can be closed at
// any time; closing drops what is pending and lets polling run again.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "HttpDownload.h"
#include "LogSource.h"

class QLabel;

class TFmChart : public QDialog {
    Q_OBJECT
  public:
    explicit TFmChart(chart::ChartHost& host, QWidget* parent = nullptr);
    ~TFmChart() override;

    // The log request goes through `source`; with none set every request
    // goes unanswered.
    void setLogSource(chart::LogSource* source) { logs_ = source; }
    // The download, so tests can shorten its time-outs.
    chart::HttpDownload& download() { return download_; }

    QLabel* ImgChart;
    QLabel* LbInfo;

    // Which log to ask for ("log1h", "log12h") and which value ("temp"...).
    std::string LogName;
    std::string ValueKind;

    // Runs the chart procedure: stops polling, asks for the log, and goes
    // on from the answer. Called each time the window is shown.
    void FormActivate();
    // Drops a pending request or download and starts polling again.
    void FormClose();

    // The base address read for the last chart, named by the download-error
    // message.
    const std::string& lastBaseUrl() const { return lastBaseUrl_; }

  public Q_SLOTS:
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void ShowMessage(const std::string& text);
    void LogReceived(const std::string& command, const std::string& jid,
                     const std::optional<std::string>& reply);
    void Downloaded(chart::DownloadResult result);

    chart::ChartHost& host_;
    chart::LogSource* logs_ = nullptr;
    chart::HttpDownload download_;
    std::string lastBaseUrl_;
    // Bumped by every start and close, so a late answer for an earlier
    // procedure is dropped.
    std::uint64_t generation_ = 0;
};
