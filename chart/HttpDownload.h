// DownloadFile: one HTTP/1.0 GET on a QTcpSocket, driven by its signals.
// The response header is cut at the first CR LF CR LF; every byte after it
// goes straight to the file in chunks of at most 4096 bytes as it arrives.
// The status line is not examined: whatever body comes is saved.
#pragma once

#include <QFile>
#include <QObject>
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

  private:
    void onConnected();
    void onReadyRead();
    void onClosed();
    void finish(DownloadResult result);

    int connectTimeoutMs_ = 10000;
    int idleTimeoutMs_ = 10000;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;
    QFile file_;
    std::string fileName_;
    std::string request_;
    Done done_;
    int headerMatched_ = 0;  // bytes of CR LF CR LF seen so far
    bool inBody_ = false;
    bool fileOpen_ = false;
};

}  // namespace chart
