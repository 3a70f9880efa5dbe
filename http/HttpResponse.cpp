/*
 * Assembles responses as byte arrays: Text wraps a message for Whole, which puts the head from
 * Head before the body. Nothing is sent or kept here.
 */
#include "HttpResponse.h"

namespace http {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 421:
            return "Misdirected Request";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        // A status missing from the list still gets a valid status line, with this general phrase.
        default:
            return "Error";
    }
}

QByteArray Head(int status, const QByteArray& type, qint64 length, const Headers& extra) {
    QByteArray out;
    out.reserve(160);
    out += "HTTP/1.0 ";
    out += QByteArray::number(status);
    out += ' ';
    out += Reason(status);
    out += "\r\nContent-Type: ";
    out += type;
    out += "\r\n";
    if (length >= 0) {
        out += "Content-Length: ";
        out += QByteArray::number(length);
        out += "\r\n";
    }
    // A 405 response has to name the methods that are allowed, so the field is added here for all
    // callers.
    if (status == 405) out += "Allow: GET\r\n";
    for (const auto& [name, value] : extra) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    // The empty line ends the head; Connection::reply looks for it to cut off the body for a HEAD
    // request.
    out += "Connection: close\r\n\r\n";
    return out;
}

QByteArray Whole(int status, const QByteArray& type, const QByteArray& body, const Headers& extra) {
    return Head(status, type, body.size(), extra) + body;
}

QByteArray Text(int status, const std::string& text, const Headers& extra) {
    // The newline is added before Whole measures the body, so Content-Length includes it, in UTF-8
    // bytes and not characters.
    return Whole(status, "text/plain; charset=utf-8", QByteArray::fromStdString(text + "\n"),
                 extra);
}

}  // namespace http
