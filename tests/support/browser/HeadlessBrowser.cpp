/*
 * Starts a headless chromium as a child process, finds the debugging port it chose and talks to
 * its page in JSON over a hand-written WebSocket client. The constructor runs the whole chain:
 * process, port from standard error, page address over HTTP, upgrade, first commands. After that a
 * command goes out through call and sendFrame, while readFrames, run by the socket's signal, files
 * replies by id in a map that call waits on. Navigation, script evaluation and screenshots are
 * thin layers over call. If the chain breaks early, failure_ is set and the upgrade flag stays
 * false, so later calls return empty at once.
 */
#include "HeadlessBrowser.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <map>

#include "WaitUntil.h"

namespace {

// GET on the DevTools HTTP endpoint, the body.
QByteArray HttpGet(quint16 port, const QByteArray& path) {
    QTcpSocket s;
    QByteArray bytes;
    bool done = false;
    QObject::connect(&s, &QTcpSocket::connected, [&] {
        s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                "\r\nConnection: close\r\n\r\n");
    });
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { bytes += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { done = true; });
    s.connectToHost(QHostAddress::LocalHost, port);
    // The answer is whole at its Content-Length; the browser may keep the
    // connection open.
    static const QRegularExpression length("Content-Length:\\s*(\\d+)",
                                           QRegularExpression::CaseInsensitiveOption);
    // True once the body has reached the announced length. With the blank line at offset 100 and a
    // Content-Length of 20, it needs 100 + 4 + 20 = 124 bytes. Without that header only the
    // disconnect ends the wait.
    const auto whole = [&] {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QRegularExpressionMatch m = length.match(QString::fromLatin1(bytes.left(end)));
        return m.hasMatch() && bytes.size() - end - 4 >= m.captured(1).toLongLong();
    };
    WaitUntil([&] { return done || whole(); }, 10000);
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // No complete head gives an empty array, which parses as an empty target list, so the
    // constructor's polling simply tries again.
    return end < 0 ? QByteArray() : bytes.mid(end + 4);
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(int width, int height) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) {
        failure_ = "chromium is not installed (scripts/install-deps.sh installs it)";
        return;
    }
    process_.setProgram(chromium);
    // Debugging port 0 lets chromium pick a free port, so parallel copies don't collide; the
    // number must then be read from its output.
    process_.setArguments(
        {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--no-default-browser-check", "--disable-extensions",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--mute-audio", "--user-data-dir=" + profile_.path(), "--remote-debugging-port=0",
         QString("--window-size=%1,%2").arg(width).arg(height), "about:blank"});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    // Output is gathered across polls because the line with the port may arrive in pieces.
    QByteArray err;
    static const QRegularExpression listening("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/");
    quint16 port = 0;
    WaitUntil(
        [&] {
            err += process_.readAllStandardError();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(err));
            if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
            // Stopping when the process has ended reports a failed start at once instead of after
            // the full 30 seconds.
            return port != 0 || process_.state() == QProcess::NotRunning;
        },
        30000);
    if (!port) {
        failure_ = "chromium did not start: " + err.left(2000).toStdString();
        return;
    }
    QString pageUrl;
    // The debugging port can answer before a page target is listed, so the list is fetched again
    // until one appears. If it holds several pages, the last one is taken.
    WaitUntil(
        [&] {
            const QJsonArray targets = QJsonDocument::fromJson(HttpGet(port, "/json/list")).array();
            for (const QJsonValue& t : targets)
                if (t["type"].toString() == "page") pageUrl = t["webSocketDebuggerUrl"].toString();
            return !pageUrl.isEmpty();
        },
        15000);
    if (pageUrl.isEmpty() || !attach(pageUrl, port)) {
        failure_ = "no page target of chromium to attach to";
        return;
    }
    call("Page.enable");
    call("Runtime.enable");
}

HeadlessBrowser::~HeadlessBrowser() {
    // The connection is dropped first, then chromium gets 5 seconds to end by itself before it is
    // killed. Waiting matters because profile_ is declared before process_ and so destroyed after
    // it: its directory is removed when the browser no longer uses it.
    socket_.abort();
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, 5000)) {
            process_.kill();
            WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, 5000);
        }
    }
}

bool HeadlessBrowser::attach(const QString& webSocketUrl, quint16 port) {
    const QUrl url(webSocketUrl);
    QByteArray key(16, '\0');
    // The WebSocket handshake asks for a key of 16 random bytes, sent in base64.
    for (char& c : key) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    const QByteArray key64 = key.toBase64();
    // Connected before connectToHost so that the upgrade answer is seen; readFrames sets the flag
    // awaited below.
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { readFrames(); });
    QObject::connect(&socket_, &QTcpSocket::connected, [&] {
        socket_.write("GET " + url.path().toUtf8() +
                      " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                      key64 + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    });
    socket_.connectToHost(QHostAddress::LocalHost, port);
    return WaitUntil([&] { return upgraded_; }, 10000);
}

void HeadlessBrowser::sendFrame(const QByteArray& payload) {
    QByteArray frame;
    frame += static_cast<char>(0x81);  // a whole text message
    // The length takes one of three forms: 7 bits, a 126 marker with 2 bytes, or a 127 marker with
    // 8 bytes, high byte first. For 300 bytes that is 0xFE, 0x01, 0x2C. The 0x80 bit says a mask
    // follows, which the protocol demands of clients.
    const qsizetype n = payload.size();
    if (n < 126) {
        frame += static_cast<char>(0x80 | n);
    } else if (n < 65536) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(n >> 8);
        frame += static_cast<char>(n & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) frame += static_cast<char>((quint64(n) >> (8 * i)) & 0xFF);
    }
    char mask[4];
    for (char& m : mask) m = static_cast<char>(QRandomGenerator::global()->bounded(256));
    frame.append(mask, 4);
    // The four mask bytes repeat over the payload, so byte 5 is combined with mask[1].
    for (qsizetype i = 0; i < n; ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    socket_.write(frame);
    socket_.flush();
}

// Runs on each arrival of data, which needn't match frame borders: one call may find half a frame
// or several. Incomplete input stays in input_ for the next call.
void HeadlessBrowser::readFrames() {
    input_ += socket_.readAll();
    if (!upgraded_) {
        const qsizetype end = input_.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Any status but 101 leaves the flag false and attach times out. Bytes behind the head are
        // kept, since the first frames may come along with it.
        upgraded_ = input_.startsWith("HTTP/1.1 101");
        input_.remove(0, end + 4);
    }
    for (;;) {
        if (input_.size() < 2) return;
        const auto b0 = static_cast<unsigned char>(input_[0]);
        const auto b1 = static_cast<unsigned char>(input_[1]);
        // Offset of the payload: 2, 4 or 10 depending on the length form. Frames from a server
        // carry no mask, so no key is skipped.
        qsizetype at = 2;
        quint64 n = b1 & 0x7F;
        if (n == 126) {
            if (input_.size() < 4) return;
            n = (quint64(static_cast<unsigned char>(input_[2])) << 8) |
                static_cast<unsigned char>(input_[3]);
            at = 4;
        } else if (n == 127) {
            if (input_.size() < 10) return;
            n = 0;
            for (int i = 0; i < 8; ++i) n = (n << 8) | static_cast<unsigned char>(input_[2 + i]);
            at = 10;
        }
        // Nothing has been removed yet, so the next call reads the same header again. A 300-byte
        // payload needs 304 bytes here.
        if (static_cast<quint64>(input_.size()) < at + n) return;
        const QByteArray payload = input_.mid(at, static_cast<qsizetype>(n));
        input_.remove(0, at + static_cast<qsizetype>(n));
        const int opcode = b0 & 0x0F;
        if (opcode == 8) return;  // closed
        // Only text (1) and continuation (0) frames carry message parts. Others may come between
        // two fragments, so fragment_ is left untouched.
        if (opcode != 0 && opcode != 1) continue;
        fragment_ += payload;
        // The top bit marks the last fragment; until then the JSON is incomplete.
        if (!(b0 & 0x80)) continue;
        const QJsonObject message = QJsonDocument::fromJson(fragment_).object();
        fragment_.clear();
        // Messages without an id are events, not answers to a call, and are dropped.
        if (message.contains("id")) replies_[message["id"].toInt()] = message;
    }
}

QJsonObject HeadlessBrowser::call(const QString& method, const QJsonObject& params, int ms) {
    if (!upgraded_) return {};
    // Ids only grow, so a reply arriving after its call timed out can't be mistaken for the answer
    // to a later one.
    const int id = nextId_++;
    QJsonObject message{{"id", id}, {"method", method}};
    if (!params.isEmpty()) message["params"] = params;
    sendFrame(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (!WaitUntil([&] { return replies_.count(id) > 0; }, ms)) return {};
    const QJsonObject reply = replies_[id];
    replies_.erase(id);
    return reply["result"].toObject();
}

bool HeadlessBrowser::navigate(const std::string& url) {
    const QJsonObject r = call("Page.navigate", {{"url", QString::fromStdString(url)}});
    // A failed load can still name a frame, so errorText is checked as well. Success doesn't mean
    // the page has finished loading; use waitFor for that.
    return r.contains("frameId") && !r.contains("errorText");
}

QJsonValue HeadlessBrowser::evaluate(const QString& expression) {
    const QJsonObject r =
        call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    // call has already removed the outer "result"; this one is the protocol's description of the
    // script value. A script that yields undefined has no "value", which gives an undefined
    // QJsonValue.
    return r["result"].toObject()["value"];
}

bool HeadlessBrowser::waitFor(const QString& expression, int ms) {
    // toBool is false for anything but a JSON boolean, so the expression must yield a real true: a
    // count of 3 or a non-empty string would wait until the time runs out. Write "n > 0" rather
    // than "n".
    return WaitUntil([&] { return evaluate(expression).toBool(); }, ms);
}

QByteArray HeadlessBrowser::screenshot(bool fullPage) {
    QJsonObject params{{"format", "png"}};
    if (fullPage) params["captureBeyondViewport"] = true;
    if (fullPage) {
        // The clip covers the whole content in CSS pixels, so parts below the window are included.
        // A 1000 by 800 window on a page 2400 high gives a clip 1000 by 2400, if the content is as
        // wide as the window.
        const QJsonObject metrics = call("Page.getLayoutMetrics");
        const QJsonObject size = metrics["cssContentSize"].toObject();
        params["clip"] = QJsonObject{{"x", 0},
                                     {"y", 0},
                                     {"width", size["width"].toDouble()},
                                     {"height", size["height"].toDouble()},
                                     {"scale", 1}};
    }
    // A failed or late capture has no "data" and so gives an empty array.
    return QByteArray::fromBase64(
        call("Page.captureScreenshot", params, 30000)["data"].toString().toLatin1());
}
