// DownloadFile: one HTTP/1.0 GET on a QTcpSocket, driven by its signals.
// The response header is cut at the first CR LF CR LF; every byte after it
// goes to a temporary file beside the target, in chunks of at most 4096
// bytes as it arrives, and is kept in memory for the caller to decode. The
// temporary file takes the target's name only when the body is complete, so
// the target appears whole or not at all; a failed or cancelled download
// leaves no temporary file. The status line is not examined: whatever body
// comes is saved.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSaveFile>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

class QTcpSocket;

namespace chart {

enum class DownloadResult {
    Saved,   // the server closed the connection; the body is in the file
    NoFile,  // the exchange went well but the file could not be created
    Failed,  // bad address, no such host, no connection, refused send, time-out
};

class HttpDownload : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(DownloadResult)>;

    explicit HttpDownload(QObject* parent = nullptr);
    ~HttpDownload() override;

    // Time allowed to resolve the host and connect, and the longest silence
    // while waiting for the response.
    void setConnectTimeout(int msecs) { connectTimeoutMs_ = msecs; }
    void setIdleTimeout(int msecs) { idleTimeoutMs_ = msecs; }

    // Starts the download of `address` into `fileName`, whose directory is
    // created (owner only) when missing; `done` is called once, later, from
    // the event loop. A download still running is cancelled first.
    void DownloadFile(const std::string& address, const std::string& fileName, Done done);
    // Stops a running download; its `done` is not called.
    void cancel();
    bool running() const { return socket_ != nullptr; }

    // The body as received so far; after the end, that of a download that
    // ended Saved or NoFile, and empty after any other end.
    const QByteArray& body() const { return body_; }

    // A body larger than this fails the download (a chart is some tens of
    // KiB); the header is cut off at kMaxHeader the same way.
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;
    static constexpr qint64 kMaxHeader = 16 * 1024;

  private:
    void onConnected();
    void onReadyRead();
    void onClosed();
    void finish(DownloadResult result);
    void readHeader(const char* data, qint64 size, qint64& used);
    // The body came whole: as long as a Content-Length the header gave.
    bool complete() const;

    int connectTimeoutMs_ = 10000;
    int idleTimeoutMs_ = 10000;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;
    QSaveFile file_;
    std::string fileName_;
    QByteArray header_;
    QByteArray body_;
    std::string request_;
    Done done_;
    int headerMatched_ = 0;  // bytes of CR LF CR LF seen so far
    bool inBody_ = false;
    bool fileOpen_ = false;
};

}  // namespace chart
