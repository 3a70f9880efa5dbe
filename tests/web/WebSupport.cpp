/*
 * Builds the data and the clients that the web page's tests run against. Both histories are filled
 * by writing samples straight into the SQLite file, but one lets StationHistory create the file
 * first and the other writes an older layout before StationHistory sees it. Whole exchanges go
 * from Get through Raw to RawFrom, which gathers bytes until the server closes and has Parse split
 * them. EventStream instead cuts its input into events as they arrive, and SilentClient uses a
 * plain socket so that nothing is read behind the test's back. The Qt clients move only while
 * events are handled, which is what their waits are for.
 */
#include "WebSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "WaitUntil.h"

namespace webtest {

namespace {

// The tests run 5:45 east of UTC, so local days and offsets that followed
// UTC by mistake would show; set before anything reads the zone.
const bool kZoneSet = [] {
    // In a POSIX zone text the sign is reversed: minus 5:45 means ahead of UTC.
    setenv("TZ", "NPT-5:45", 1);
    tzset();
    return true;
}();

// One sample of each of `kinds` every `step` seconds over [from, to),
// inserted through `insert`.
void InsertSamples(QSqlQuery& insert, std::int64_t from, std::int64_t to, int step,
                   const std::vector<std::string>& kinds,
                   const std::function<double(int, std::int64_t)>& value) {
    // The statement is prepared once and run for each row. The end is left out: from 0 to 180 in
    // steps of 60 gives times 0, 60 and 120, so two kinds make six rows.
    insert.prepare("INSERT INTO samples (kind, time, value) VALUES (?, ?, ?)");
    for (std::int64_t t = from; t < to; t += step)
        for (int k = 0; k < static_cast<int>(kinds.size()); ++k) {
            // Values are bound by position, so the order must stay kind, time, value. After exec
            // the binding starts again at the first place.
            insert.addBindValue(QString::fromStdString(kinds[k]));
            insert.addBindValue(static_cast<qlonglong>(t));
            insert.addBindValue(value(k, t));
            insert.exec();
        }
}

}  // namespace

TestFeed ExampleFeed() {
    TestFeed f;
    f.pages_ = {
        {0,
         "Pogoda",
         {{0, "temp", "Temperatura", "na zewnątrz", "C", 1},
          {1, "humi", "Wilgotność", "", "%", 1},
          {2, "press", "Ciśnienie", "", "hPa", 0}}},
        {1,
         "Dom",
         {{0, "tin", "Temperatura", "w domu", "C", 1}, {1, "hin", "Wilgotność", "", "%", 1}}},
    };
    // The indexes are the page and the field's place on it. Nothing is set at [0][2], so the
    // pressure keeps the zeroed reading it started with.
    f.readings_[0][0] = {true, 21.5f, 3};
    f.readings_[0][1] = {true, 64.0f, 2};
    f.readings_[1][0] = {true, 22.0f, 1};
    f.readings_[1][1] = {true, 45.5f, 0};
    return f;
}

FilledHistory::FilledHistory(std::int64_t from, std::int64_t to,
                             const std::vector<std::string>& kinds,
                             const std::function<double(int, std::int64_t)>& value) {
    history_ = std::make_unique<StationHistory>(dir_.path(), [] { return HistorySettings{}; });
    // The first record makes the file and its tables; the rest goes in at
    // once through a connection of the test's own.
    history_->record(0, {{"none", 0.0f}});
    {
        // The inner block ends the life of db and q before removeDatabase is called; Qt requires
        // that no handle or query still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "webtest-fill");
        db.setDatabaseName(file());
        db.open();
        // One transaction covers the whole fill. A day is 1440 rows for each kind, and a commit
        // for each row would be very slow.
        db.transaction();
        QSqlQuery q(db);
        // Clears what the first record stored, so that only the test's own samples remain.
        q.exec("DELETE FROM samples");
        InsertSamples(q, from, to, 60, kinds, value);
        q.finish();
        db.commit();
        db.close();
    }
    // Frees the connection name, so the next FilledHistory can add it again.
    QSqlDatabase::removeDatabase("webtest-fill");
}

QString FilledHistory::file() const {
    return QDir(dir_.path()).filePath(kHistoryFile);
}

ArchivedHistory::ArchivedHistory(std::int64_t from, std::int64_t to, int step,
                                 const std::vector<std::string>& kinds,
                                 const std::function<double(int, std::int64_t)>& value) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "webtest-archive");
        db.setDatabaseName(QDir(dir_.path()).filePath(kHistoryFile));
        db.open();
        QSqlQuery q(db);
        // The key is the pair of kind and time, so a kind can have only one sample for a given
        // second.
        q.exec(
            "CREATE TABLE samples (kind TEXT NOT NULL, time INTEGER NOT NULL, value REAL NOT NULL, "
            "PRIMARY KEY (kind, time)) WITHOUT ROWID");
        q.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
        q.exec("CREATE INDEX samples_by_time ON samples (time, kind)");
        db.transaction();
        InsertSamples(q, from, to, step, kinds, value);
        q.finish();
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase("webtest-archive");
    // Made last, since the old tables must already be in the file when StationHistory comes to use
    // it.
    history_ = std::make_unique<StationHistory>(dir_.path(), [] { return HistorySettings{}; });
}

namespace {

// Without the blank line that ends the head, the status stays 0 and the body empty, but closed is
// still reported. Lines are split at \n alone; trimmed() takes off the \r left behind.
Reply Parse(const QByteArray& bytes, bool closed) {
    Reply r;
    r.closed = closed;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return r;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).split(' ');
    // "HTTP/1.1 200 OK" split at blanks has 200 at index 1. value() gives an empty text when the
    // part is absent, which becomes 0.
    r.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
            lines[i].mid(colon + 1).trimmed().toStdString();
    }
    r.body = bytes.mid(end + 4);
    return r;
}

}  // namespace

Reply Raw(quint16 port, const QByteArray& request, int ms) {
    return RawFrom(QHostAddress(QHostAddress::LocalHost), port, request, ms);
}

Reply RawFrom(const QHostAddress& from, quint16 port, const QByteArray& request, int ms) {
    QTcpSocket socket;
    // Binding before connecting decides which client address the server sees; the port is left to
    // the system.
    socket.bind(from);
    QByteArray bytes;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { bytes += socket.readAll(); });
    // A refused connection also ends in this state, so closed can be true with status 0.
    QObject::connect(&socket, &QTcpSocket::stateChanged, [&](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState) closed = true;
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    WaitUntil([&] { return closed; }, ms);
    // Takes what the socket still holds. After a timeout the bytes so far are parsed as well, with
    // closed false.
    bytes += socket.readAll();
    return Parse(bytes, closed);
}

// The request does not ask for the connection to be closed, so a server that keeps it open costs
// the full ms.
Reply Get(quint16 port, const std::string& target, int ms) {
    return Raw(port,
               QByteArray::fromStdString("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
               ms);
}

EventStream::EventStream(quint16 port, const std::string& target, const QHostAddress& from) {
    socket_.bind(from);
    // The target is captured by value because the request is written only after the constructor
    // has returned.
    QObject::connect(&socket_, &QTcpSocket::connected, [this, target] {
        socket_.write(QByteArray::fromStdString("GET " + target + " HTTP/1.1\r\n\r\n"));
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { read(); });
    QObject::connect(&socket_, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState) closed_ = true;
    });
    socket_.connectToHost(QHostAddress::LocalHost, port);
}

// Pieces may end anywhere, so an unfinished head or event stays in buffer_ until more comes. The
// head is cut off once, and the rest is read as events.
void EventStream::read() {
    buffer_ += socket_.readAll();
    if (!headDone_) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return;
        head_ = buffer_.left(end);
        buffer_.remove(0, end + 4);
        headDone_ = true;
    }
    // One read can bring several events, each ended by an empty line. "event: current\ndata:
    // {}\n\ndata" yields {} and leaves "data" waiting.
    for (qsizetype end; (end = buffer_.indexOf("\n\n")) >= 0;) {
        const QByteArray block = buffer_.left(end);
        buffer_.remove(0, end + 2);
        QByteArray data;
        bool isCurrent = false;
        for (const QByteArray& line : block.split('\n')) {
            if (line == "event: current") isCurrent = true;
            if (line.startsWith("data: ")) data += line.mid(6);
        }
        // Blocks of another kind are dropped, so count() and waitFor() number only the current
        // events.
        if (isCurrent) events_.push_back(data);
    }
}

// A closed stream ends the wait early, yet an event that came before the close is still returned.
// Counting starts at 1, so n must not be 0.
QByteArray EventStream::waitFor(std::size_t n, int ms) {
    WaitUntil([&] { return events_.size() >= n || closed_; }, ms);
    return events_.size() >= n ? events_[n - 1] : QByteArray();
}

SilentClient::SilentClient(const QHostAddress& from, quint16 port, QByteArray request,
                           int receiveBuffer)
    : request_(std::move(request)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Set before connecting, because the window offered to the server in the handshake depends on
    // it.
    if (receiveBuffer > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The address must be IPv4. The port stays 0, so the system picks a free one.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from.toIPv4Address());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (request_.isEmpty()) return;
    // The socket becomes writable once the connection stands, so this notifier starts the sending.
    // An idle client has none.
    writable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { trySend(); });
}

SilentClient::~SilentClient() {
    // The notifier goes first, so it does not watch a descriptor that is closed or already given
    // to another file.
    writable_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void SilentClient::trySend() {
    const ssize_t n = ::send(fd_, request_.constData(), static_cast<std::size_t>(request_.size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    // A send may take only part of the request; the rest waits for the next activation, and sent()
    // turns true when nothing is left.
    if (n > 0) request_.remove(0, n);
    // An open socket is writable nearly all the time, so the notifier must be switched off when
    // the request is out or has failed for good. The listed errors only mean try again.
    if (request_.isEmpty() || (n < 0 && errno != EAGAIN && errno != EINPROGRESS &&
                               errno != ENOTCONN && errno != EWOULDBLOCK))
        writable_->setEnabled(false);
}

bool SilentClient::readSome(int max) {
    // max must be above 0, since a read of no bytes returns 0, which is also how the server's
    // close shows.
    QByteArray part(max, '\0');
    const ssize_t n = ::recv(fd_, part.data(), static_cast<std::size_t>(max), MSG_DONTWAIT);
    if (n > 0) received_ += part.left(n);
    // Not yet connected counts as open.
    return n != 0 && (n > 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN);
}

// QDateTime takes the date and time as local, so 2024-03-05 10:00 becomes 04:15 UTC in the tests'
// zone.
std::int64_t Local(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

}  // namespace webtest
