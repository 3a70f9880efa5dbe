// web-shot: a picture of the web page as headless chromium shows it, once
// its values and charts are there. For the README's picture.
//
//   web-shot URL OUT.png [WIDTH]
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "HeadlessBrowser.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: web-shot URL OUT.png [WIDTH]\n");
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[3]) : 1000;
    HeadlessBrowser browser(width, 900);
    if (!browser.failure().empty()) {
        std::fprintf(stderr, "web-shot: %s\n", browser.failure().c_str());
        return 1;
    }
    if (!browser.navigate(argv[1])) {
        std::fprintf(stderr, "web-shot: cannot open %s\n", argv[1]);
        return 1;
    }
    const bool ready = browser.waitFor(
        "document.querySelectorAll('.chart').length > 0 && "
        "Array.prototype.every.call(document.querySelectorAll('.chart'), "
        "function (c) { return c.dataset.loaded; }) && "
        "!document.querySelector('.card.stale')",
        30000);
    if (!ready) std::fprintf(stderr, "web-shot: the page did not settle; saving it as it is\n");
    const QByteArray png = browser.screenshot();
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (png.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(png) != png.size()) {
        std::fprintf(stderr, "web-shot: cannot save %s\n", argv[2]);
        return 1;
    }
    return 0;
}
