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
    header_.clear();
    body_.clear();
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
    // A temporary file in the same directory, named as the target once whole.
    fileOpen_ = file_.open(QIODevice::WriteOnly);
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
        if (!inBody_) {
            readHeader(chunk.data(), n, from);
            if (header_.size() > kMaxHeader) {
                finish(DownloadResult::Failed);
                return;
            }
        }
        if (!inBody_ || from >= n) continue;
        if (body_.size() + (n - from) > kMaxBody) {
            finish(DownloadResult::Failed);
            return;
        }
        body_.append(chunk.data() + from, n - from);
        if (fileOpen_) file_.write(chunk.data() + from, n - from);
    }
}

void HttpDownload::readHeader(const char* data, qint64 size, qint64& used) {
    const qint64 start = used;
    while (!inBody_ && used < size) {
        const char c = data[used++];
        if (c == kHeaderEnd[headerMatched_])
            ++headerMatched_;
        else
            headerMatched_ = c == '\r' ? 1 : 0;
        inBody_ = headerMatched_ == 4;
    }
    header_.append(data + start, used - start);
}

bool HttpDownload::complete() const {
    // HTTP/1.0 ends the body with the connection; a server that said how
    // long it is and closed early was cut off.
    for (const QByteArray& line : header_.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length") continue;
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        return !ok || body_.size() >= length;
    }
    return true;
}

void HttpDownload::onClosed() {
    if (!socket_) return;
    if (!request_.empty()) {  // closed before the request went out
        finish(DownloadResult::Failed);
        return;
    }
    onReadyRead();  // whatever is still buffered
    if (!socket_) return;
    if (!complete()) {
        finish(DownloadResult::Failed);
        return;
    }
    finish(fileOpen_ ? DownloadResult::Saved : DownloadResult::NoFile);
}

void HttpDownload::finish(DownloadResult result) {
    if (!socket_) return;
    Done done = std::move(done_);
    if (result == DownloadResult::Saved) {
        // The temporary file takes the target's name now, whole.
        if (!fileOpen_ || !file_.commit()) result = DownloadResult::NoFile;
        fileOpen_ = false;
    }
    QByteArray body;
    if (result != DownloadResult::Failed) body = std::move(body_);
    cancel();
    body_ = std::move(body);
    if (done) done(result);
}

void HttpDownload::cancel() {
    timer_.stop();
    done_ = nullptr;
    if (fileOpen_) {
        // Never committed: the temporary file goes, the target stays as it was.
        file_.cancelWriting();
        file_.commit();
    }
    fileOpen_ = false;
    body_.clear();
    header_.clear();
    if (socket_) {
        QTcpSocket* socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

}  // namespace chart
