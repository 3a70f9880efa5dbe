/*
 * Exports a static web page for a station into a directory. ReadPageConfig() takes the addresses
 * from the settings and fills gaps with defaults, ConfigScript() renders them as a script, and
 * ExportPage() writes that script beside the built-in page resources and the Strophe library read
 * from disk. Errors come back as text, and an empty string means success.
 */
#include "PageExport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "Settings.h"
#include "WebFormat.h"

// Kept outside the namespaces because Q_INIT_RESOURCE declares an external function and does not
// work inside one.
static void InitExportResources() {
    Q_INIT_RESOURCE(export);
}

namespace web {

namespace {

// The keys of section Publish the page needs; the feed reads the rest.
constexpr settings::Key kService{
    settings::File::Program, "Publish", "Service", settings::Kind::Text, 0, "", false};
constexpr settings::Key kNode{
    settings::File::Program, "Publish", "Node", settings::Kind::Text, 0, "", false};
constexpr settings::Key kWebSocket{
    settings::File::Program, "Publish", "WebSocket", settings::Kind::Text, 0, "", false};
constexpr settings::Key kVisitorDomain{
    settings::File::Program, "Publish", "VisitorDomain", settings::Kind::Text, 0, "", false};

std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores: "ż1" gives "__1".
std::string PlainName(const std::string& text) {
    std::string out = text.empty() ? std::string("stacja") : text;
    for (char& c : out) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) c = '_';
    }
    return out;
}

QByteArray Resource(const char* name) {
    // The static makes the registration run once, on the first call, before any resource path is
    // opened.
    static const bool loaded = (InitExportResources(), true);
    (void)loaded;
    QFile file(QStringLiteral(":/web/") + QLatin1String(name));
    // A resource that cannot be opened comes back empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

std::string Write(const QDir& dir, const char* name, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an earlier export's file as it was.
    QSaveFile file(dir.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return "nie można zapisać " + file.fileName().toStdString() + ": " +
               file.errorString().toStdString();
    return {};
}

}  // namespace

PageConfig ReadPageConfig(const IniFile& ini, const std::string& hostName) {
    PageConfig c;
    c.webSocket = Trimmed(settings::Text(ini, kWebSocket));
    c.visitorDomain = Trimmed(settings::Text(ini, kVisitorDomain));
    const std::string user = Trimmed(settings::Text(ini, settings::kUser));
    std::string domain = Trimmed(settings::Text(ini, settings::kDomain));
    // The server's name stands in for a missing domain. The owner stays empty unless both the user
    // and one of these are set.
    if (domain.empty()) domain = Trimmed(settings::Text(ini, settings::kServer));
    if (!user.empty() && !domain.empty()) c.owner = user + "@" + domain;
    c.service = Trimmed(settings::Text(ini, kService));
    // No service: the account's own PEP node.
    if (c.service.empty()) c.service = c.owner;
    std::string node = Trimmed(settings::Text(ini, kNode));
    // A host "dom.lan" gives the node "wiatrownik/dom_lan".
    if (node.empty()) node = "wiatrownik/" + PlainName(hostName);
    c.nodes.push_back(node);
    return c;
}

std::string ConfigScript(const PageConfig& config) {
    std::string nodes;
    // The separator goes before each node but the first, so two nodes a and b give "a", "b"
    // between the brackets.
    for (const std::string& n : config.nodes) nodes += (nodes.empty() ? "" : ", ") + JsonString(n);
    // JSON strings are script strings; "</" never ends a script file.
    return "// Where the page finds the station: written by --export-page from section\n"
           "// Publish of Konfiguracja.ini. One node a station; more nodes give more rows.\n"
           "window.WIATROWNIK = {\n"
           "  webSocket: " +
           JsonString(config.webSocket) + ",\n  service: " + JsonString(config.service) +
           ",\n  nodes: [" + nodes + "],\n  visitorDomain: " + JsonString(config.visitorDomain) +
           ",\n  owner: " + JsonString(config.owner) +
           ",\n  staleSeconds: " + std::to_string(config.staleSeconds) + "\n};\n";
}

std::string ExportPage(const std::string& dir, const PageConfig& config,
                       const std::string& stropheFile) {
    QDir target(QString::fromStdString(dir));
    if (!target.mkpath(QStringLiteral("."))) return "nie można utworzyć katalogu " + dir;
    QFile strophe(QString::fromStdString(stropheFile));
    if (!strophe.open(QIODevice::ReadOnly))
        return "brak biblioteki XMPP " + stropheFile + " (pakiet libjs-strophe)";
    // The library is read before the first write, so when it cannot be opened no page file has
    // been touched, though the directory may have been created.
    const QByteArray library = strophe.readAll();
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"index.html", Resource("export/index.html")},
        {"page.css", Resource("page.css") + "\n" + Resource("export/station.css")},
        {"page.js", Resource("export/station.js")},
        {"strophe.js", library},
        {"config.js", QByteArray::fromStdString(ConfigScript(config))},
    };
    for (const auto& f : files) {
        // Files are checked and written in list order, so an error returns with the ones before it
        // already replaced. An empty library file is also reported here.
        if (f.bytes.isEmpty()) return std::string("brak zasobu strony ") + f.name;
        if (std::string error = Write(target, f.name, f.bytes); !error.empty()) return error;
    }
    return {};
}

}  // namespace web
