// Loopback stand-ins for the weather networks, on the test's event loop:
// an HTTPS server with a certificate made for the test (the uploads trust
// it through CAFile) that records each request and answers as its path is
// told (a status and body, or no answer at all), and an APRS-IS listener
// that greets, answers the login and records the login line, the packet
// and whether the client closed.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin {

// Data maps in `dir`/maps for the simulator's five words as the kinds the
// uploads read: the derived kinds (slp, dew) stand where the example maps
// have pressure and the indoor temperature, the indoor humidity reads as
// wind.
inline void WriteMaps(const std::string& dir) {
    std::filesystem::create_directory(dir + "/maps");
    std::ofstream(dir + "/maps/1_Pogoda.txt") << "Pomiary\n"
                                              << "0;temp;Temperatura;;;C;10;-400\n"
                                              << "2;humi;Wilgotnosc;;;%;10;0\n"
                                              << "4;slp;Cisnienie;;;hPa;1;0\n"
                                              << "6;dew;Punkt rosy;;;C;10;-400\n"
                                              << "8;wind;Wiatr;;;m/s;10;0\n";
}

// A key and a self-signed certificate for 127.0.0.1 in `dir` (cert.pem,
// key.pem); false when openssl(1) failed.
inline bool MakeCertificate(const QString& dir) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   QDir(dir).filePath("key.pem"), "-out", QDir(dir).filePath("cert.pem")});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

struct Request {
    std::string path;
    std::map<std::string, std::string> query;  // decoded
    std::string rawQuery;
    std::map<std::string, std::string> headers;  // names in lower case
    qint64 atMs = 0;                             // since the server started
};

struct Answer {
    int status = 200;
    std::string body = "success";
    bool hang = false;  // reads the request and never answers
};

class HttpsStandIn : public QTcpServer {
  public:
    explicit HttpsStandIn(const QString& dir) {
        QFile cert(QDir(dir).filePath("cert.pem")), key(QDir(dir).filePath("key.pem"));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        certificate_ = QSslCertificate(cert.readAll());
        key_ = QSslKey(key.readAll(), QSsl::Rsa);
        clock_.start();
        listen(QHostAddress::LocalHost, 0);
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(serverPort()) + path;
    }
    void answer(const std::string& path, Answer a) { answers_[path] = a; }
    std::vector<Request> requests(const std::string& path) const {
        std::vector<Request> out;
        for (const Request& r : requests_)
            if (r.path == path) out.push_back(r);
        return out;
    }
    const std::vector<Request>& all() const { return requests_; }

  protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) return socket->deleteLater();
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        auto input = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, input] {
            *input += socket->readAll();
            const qsizetype end = input->indexOf("\r\n\r\n");
            if (end < 0 || input->size() > 65536) return;
            take(*socket, input->left(end));
            input->clear();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

  private:
    void take(QSslSocket& socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QUrl target(QString::fromLatin1(first.value(1)));
        Request r;
        r.path = target.path().toStdString();
        r.rawQuery = target.query(QUrl::FullyEncoded).toStdString();
        // Form decoding: "+" is a space.
        QString plus = target.query(QUrl::FullyEncoded);
        plus.replace(u'+', QStringLiteral("%20"));
        for (const auto& [k, v] : QUrlQuery(plus).queryItems(QUrl::FullyDecoded))
            r.query[k.toStdString()] = v.toStdString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                    lines[i].mid(colon + 1).trimmed().toStdString();
        }
        r.atMs = clock_.elapsed();
        requests_.push_back(r);
        const Answer a = answers_.count(r.path) ? answers_[r.path] : Answer{};
        if (a.hang) return;
        socket.write("HTTP/1.1 " + QByteArray::number(a.status) +
                     " X\r\nContent-Type: application/json\r\nConnection: close\r\n"
                     "Content-Length: " +
                     QByteArray::number(static_cast<qsizetype>(a.body.size())) + "\r\n\r\n" +
                     QByteArray::fromStdString(a.body));
        socket.disconnectFromHost();
    }

    QSslCertificate certificate_;
    QSslKey key_;
    QElapsedTimer clock_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};

class AprsStandIn : public QTcpServer {
  public:
    struct Session {
        std::string login;
        std::string packet;
        bool closed = false;
    };
    AprsStandIn() { listen(QHostAddress::LocalHost, 0); }
    const std::vector<Session>& sessions() const { return sessions_; }

  protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        const std::size_t index = sessions_.size();
        sessions_.push_back({});
        socket->write("# stand-in aprs-is 1.0\r\n");
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
            while (socket->canReadLine()) {
                const std::string line = socket->readLine().trimmed().toStdString();
                Session& s = sessions_[index];
                if (s.login.empty()) {
                    s.login = line;
                    const std::string call = line.substr(5, line.find(' ', 5) - 5);
                    socket->write(QByteArray::fromStdString("# logresp " + call +
                                                            " unverified, server STANDIN\r\n"));
                } else if (s.packet.empty()) {
                    s.packet = line;
                }
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket, index] {
            sessions_[index].closed = true;
            socket->deleteLater();
        });
    }

  private:
    std::vector<Session> sessions_;
};

}  // namespace standin
