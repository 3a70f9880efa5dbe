/*
 * Builds the sign-in resource from a role word and optional pieces, and finds the host name one of
 * them needs. The lookup can block, so it runs on a worker thread and its result is delivered to
 * the context's thread, ready to be passed to BuildResource().
 */
#include "Resource.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QThread>
#include <array>
#include <memory>

namespace remote {

std::string CanonicalHostName() {
    std::array<char, 256> name{};
    // One byte is held back so the zeroed array stays terminated even if a long name is cut short.
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &found) != 0 || !found) return {};
    std::string canonical = found->ai_canonname ? found->ai_canonname : "";
    freeaddrinfo(found);
    return canonical;
}

void LookUpHostName(QObject* context, std::function<void(const std::string&)> done,
                    HostNameLookup lookup) {
    // Owned by both lambdas, so it outlives this call; the worker writes it before `finished` is
    // emitted and `done` reads it afterwards, so no lock is needed.
    auto name = std::make_shared<std::string>();
    QThread* worker = QThread::create([name, lookup] {
        if (lookup) *name = lookup();
    });
    // `finished` comes from the worker; queued to `context`, whose deletion
    // drops the call. The thread object cleans itself up either way.
    QObject::connect(
        worker, &QThread::finished, context, [name, done] { done(*name); }, Qt::QueuedConnection);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Trailing slashes go first, or "/dev/ttyUSB0/" would give an empty piece instead of "ttyUSB0".
std::string PortPiece(std::string_view port) {
    while (!port.empty() && port.back() == '/') port.remove_suffix(1);
    const auto slash = port.rfind('/');
    return std::string(slash == std::string_view::npos ? port : port.substr(slash + 1));
}

namespace {

// A slash inside a piece would make pieces of its own.
void AddPiece(std::string& resource, std::string_view piece) {
    if (piece.empty() || piece.find('/') != std::string_view::npos) return;
    resource += '/';
    resource += piece;
}

}  // namespace

std::string BuildResource(const ResourceParts& parts, std::string_view hostName) {
    // Client mode wins over alarms-only. A serial server on host "box" with port "/dev/ttyUSB0"
    // and label "C000" becomes "Serwer/box/ttyUSB0/C000".
    std::string resource = parts.xmppMode ? "Klient" : parts.alarmsOnly ? "Stacja" : "Serwer";
    AddPiece(resource, hostName);
    if (parts.serialMode) {
        AddPiece(resource, PortPiece(parts.port));
        AddPiece(resource, parts.channelLabel);
    }
    if (parts.xmppMode) AddPiece(resource, std::to_string(parts.startTime));
    return resource;
}

}  // namespace remote
