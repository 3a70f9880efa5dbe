// chart-service: answers GET /chart/<name>/<pairs>/<kind>.jpg with a JPEG
// line chart of the pairs. Loopback only unless told otherwise.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QHostAddress>
#include <cstdio>

#include "ChartServer.h"

// Returns 2 for bad arguments, 1 when listening fails, and otherwise the event loop's own result.
int main(int argc, char** argv) {
    // No window system is needed: fonts and painting work offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the environment variable has to
    // be set before it.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("chart-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("HTTP/1.0 chart service: GET /chart/<name>/<time,value|...>/<kind>.jpg"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on, 0 for any free one (8088)."),
                                  QStringLiteral("N"), QStringLiteral("8088"));
    const QCommandLineOption deadline(
        QStringLiteral("request-timeout"),
        QStringLiteral("Milliseconds from a connection to its whole request (10000)."),
        QStringLiteral("MS"), QStringLiteral("10000"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections served at once; more wait (256)."), QStringLiteral("N"),
        QStringLiteral("256"));
    parser.addOptions({listen, port, deadline, maxConnections});
    // Handles --help and unknown options by ending the process itself, so the code below runs only
    // with options it knows.
    parser.process(app);

    QHostAddress address;
    // Accepts numeric addresses only; a host name such as "localhost" ends here.
    if (!address.setAddress(parser.value(listen))) {
        std::fprintf(stderr, "chart-service: not an address: %s\n",
                     qPrintable(parser.value(listen)));
        return 2;
    }
    bool portOk = false, deadlineOk = false, maxOk = false;
    // A failed conversion yields 0, which is also a valid choice of port, so the flag is what
    // tells them apart.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    http::Limits limits;
    limits.requestDeadlineMs = parser.value(deadline).toInt(&deadlineOk);
    limits.maxConnections = parser.value(maxConnections).toInt(&maxOk);
    // The port range is checked before the cast to 16 bits below, where 65536 would wrap to 0 and
    // ask for any free port.
    if (!portOk || portNumber > 65535 || !deadlineOk || limits.requestDeadlineMs <= 0 || !maxOk ||
        limits.maxConnections <= 0) {
        std::fprintf(stderr, "chart-service: bad --port, --request-timeout or --max-connections\n");
        return 2;
    }

    chartservice::ChartServer server(limits);
    if (!server.listen(address, static_cast<quint16>(portNumber))) {
        std::fprintf(stderr, "chart-service: cannot listen on %s:%u: %s\n",
                     qPrintable(address.toString()), portNumber, qPrintable(server.errorString()));
        return 1;
    }
    // Tests and scripts read the port from this line.
    std::printf("chart-service listening on %s port %u\n", qPrintable(server.address().toString()),
                static_cast<unsigned>(server.port()));
    // Output to a pipe is buffered and the event loop keeps running, so without the flush a
    // waiting script might not see the line.
    std::fflush(stdout);
    return app.exec();
}
