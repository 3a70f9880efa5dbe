#include "HttpDownload.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <array>

#include "ChartAddress.h"

namespace chart {

namespace {

constexpr qint64 kChunk = 4096;
constexpr char kHeaderEnd[] = "\r\n\r\n";

// Creates the directory of `fileName` for the owner alone when it is
// missing; its parents must exist.
void MakeDirectoryOf(const QString& fileName) {
    const QString dir = QFileInfo(fileName).path();
    if (dir.isEmpty() || QFileInfo::exists(dir)) return;
    QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

HttpDownload::HttpDownload(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(DownloadResult::Failed); });
}

HttpDownload::~HttpDownload() {
    cancel();
}

void HttpDownload::DownloadFile(const std::string& address, const std::string& fileName,
                                Done done) {
    cancel();
    done_ = std::move(done);
    fileName_ = fileName;
    headerMatched_ = 0;
    inBody_ = false;
    fileOpen_ = false;
    request_.clear();
    const std::optional<HttpTarget> target = ParseHttpAddress(address);
    socket_ = new QTcpSocket(this);
    if (!target) {
        // Reported from the event loop like every other outcome.
        QTimer::singleShot(0, socket_, [this] { finish(DownloadResult::Failed); });
        return;
    }
    request_ = HttpRequest(*target);
    // Qt reads no more than this from the system at a time, so a large body
    // never gathers in memory.
    socket_->setReadBufferSize(kChunk);
    connect(socket_, &QTcpSocket::connected, this, &HttpDownload::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpDownload::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpDownload::onClosed);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Before the request is out every error fails the download; after
        // it, the end of the connection is the end of the response.
        if (!request_.empty())
            finish(DownloadResult::Failed);
        else
            onClosed();
    });
    timer_.start(connectTimeoutMs_);
    socket_->connectToHost(QString::fromStdString(target->host), target->port);
}

void HttpDownload::onConnected() {
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray bytes = QByteArray::fromStdString(request_);
    if (socket_->write(bytes) != bytes.size()) {
        finish(DownloadResult::Failed);
        return;
    }
    socket_->flush();  // out now, not on the loop's next turn; never blocks
    request_.clear();  // sent: from now on the connection's end is the response's end
    const QString name = QString::fromStdString(fileName_);
    MakeDirectoryOf(name);
    file_.setFileName(name);
    fileOpen_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!fileOpen_) QFile::remove(name);  // never leave an older chart to be shown
    timer_.start(idleTimeoutMs_);
}

void HttpDownload::onReadyRead() {
    if (!socket_ || !request_.empty()) return;
    timer_.start(idleTimeoutMs_);
    std::array<char, kChunk> chunk;
    for (;;) {
        const qint64 n = socket_->read(chunk.data(), kChunk);
        if (n <= 0) break;
        qint64 from = 0;
        while (!inBody_ && from < n) {
            const char c = chunk[static_cast<std::size_t>(from++)];
            if (c == kHeaderEnd[headerMatched_])
                ++headerMatched_;
            else
                headerMatched_ = c == '\r' ? 1 : 0;
            inBody_ = headerMatched_ == 4;
        }
        if (inBody_ && from < n && fileOpen_) file_.write(chunk.data() + from, n - from);
    }
}

void HttpDownload::onClosed() {
    if (!socket_) return;
    if (!request_.empty()) {  // closed before the request went out
        finish(DownloadResult::Failed);
        return;
    }
    onReadyRead();  // whatever is still buffered
    if (!socket_) return;
    finish(fileOpen_ ? DownloadResult::Saved : DownloadResult::NoFile);
}

void HttpDownload::finish(DownloadResult result) {
    if (!socket_) return;
    Done done = std::move(done_);
    const bool savedOk = fileOpen_ && file_.flush();
    cancel();
    if (result == DownloadResult::Saved && !savedOk) result = DownloadResult::NoFile;
    if (done) done(result);
}

void HttpDownload::cancel() {
    timer_.stop();
    done_ = nullptr;
    if (fileOpen_) file_.close();
    fileOpen_ = false;
    if (socket_) {
        QTcpSocket* socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

}  // namespace chart
