// The station's publisher for the page's tests.
#include "StationPublisher.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

// Closing the channel gives the script end of input, its cue to finish. It has five seconds before
// it is killed; the second wait collects the killed process before process_ is destroyed.
StationPublisher::~StationPublisher() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

// Text after the newline stays in buffer_ for the next call. With "ok\nok\n" buffered, one call
// returns the first ok and leaves "ok\n".
bool StationPublisher::WaitLine(std::string& line, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        const int at = buffer_.indexOf('\n');
        if (at >= 0) {
            line = buffer_.left(at).toStdString();
            buffer_.remove(0, at + 1);
            return true;
        }
        // The time left is worked out anew on each pass, so output arriving in small pieces does
        // not extend the limit.
        const int left = ms - static_cast<int>(timer.elapsed());
        if (left <= 0 || process_.state() == QProcess::NotRunning) {
            // Output may have come in just as the process ended or the time ran out. One last read
            // finds it, and a complete line still counts as an answer.
            buffer_ += process_.readAllStandardOutput();
            if (buffer_.indexOf('\n') >= 0) continue;
            line = "no answer from the publisher: " + process_.readAllStandardError().toStdString();
            return false;
        }
        process_.waitForReadyRead(left);
        buffer_ += process_.readAllStandardOutput();
    }
}

bool StationPublisher::Start(int c2sPort, const std::string& jid, const std::string& password,
                             const std::string& service, const std::vector<std::string>& nodes,
                             std::string& error) {
    QStringList args = {QStringLiteral(PUBLISH_SCRIPT),   QStringLiteral("127.0.0.1"),
                        QString::number(c2sPort),         QString::fromStdString(jid),
                        QString::fromStdString(password), QString::fromStdString(service)};
    // The nodes come last because their number varies; the five arguments after the script's path
    // have fixed places.
    for (const std::string& n : nodes) args << QString::fromStdString(n);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000)) {
        error = "cannot run python3";
        return false;
    }
    std::string line;
    // On a timeout WaitLine has already put the reason and the script's error output into line, so
    // both kinds of failure share this message.
    if (!WaitLine(line, 60000) || line != "ready") {
        error = "publisher not ready: " + line;
        return false;
    }
    return true;
}

void StationPublisher::Send(const std::string& node, const std::string& id,
                            const std::string& payload) {
    QJsonObject o;
    o[QStringLiteral("node")] = QString::fromStdString(node);
    o[QStringLiteral("id")] = QString::fromStdString(id);
    o[QStringLiteral("payload")] = QString::fromStdString(payload);
    // One request is one line. Compact JSON writes a newline within a payload as an escape, so it
    // cannot split the request.
    process_.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
    ++pending_;
}

// The limit ms holds for each answer, not for the whole call: three pending answers at 30000 may
// take up to 90 seconds.
bool StationPublisher::Drain(std::string& error, int ms) {
    while (pending_ > 0) {
        std::string line;
        if (!WaitLine(line, ms)) {
            error = std::to_string(pending_) + " unanswered, " + line;
            return false;
        }
        // A refusal is an answer too, so it is counted off before the check. If the second of
        // three is refused, one stays pending for the next Drain.
        --pending_;
        if (line != "ok") {
            error = line;
            return false;
        }
    }
    return true;
}

// Answers to earlier Sends are read first, so the error may belong to one of those items.
bool StationPublisher::Publish(const std::string& node, const std::string& id,
                               const std::string& payload, std::string& error) {
    Send(node, id, payload);
    return Drain(error);
}

namespace {

// Each character is replaced once in a single pass, so the ampersand of an inserted entity is not
// escaped again. Quotes can stay, as the text goes between tags and not into an attribute.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string ReadingsPayload(const std::string& json) {
    return "<readings xmlns=\"urn:wiatrownik:readings:1\">" + Escaped(json) + "</readings>";
}

std::string DayPayload(const std::string& json) {
    return "<day xmlns=\"urn:wiatrownik:readings:1\">" + Escaped(json) + "</day>";
}
