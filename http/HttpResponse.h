// Building HTTP/1.0 responses: one request per connection, closed after the
// answer, so a response without a length runs until the close (the event
// stream and the streamed CSV).
#pragma once

#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

namespace http {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

// "Bad Request" for 400 and so on.
const char* Reason(int status);

// The status line and header fields; with `length` below 0 no
// Content-Length (the body runs until the connection closes).
QByteArray Head(int status, const QByteArray& type, qint64 length, const Headers& extra = {});

// A whole response: head and body.
QByteArray Whole(int status, const QByteArray& type, const QByteArray& body,
                 const Headers& extra = {});

// A short plain-text answer, for errors.
QByteArray Text(int status, const std::string& text, const Headers& extra = {});

}  // namespace http
