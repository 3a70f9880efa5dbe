// Debian's chromium in headless mode, driven through its DevTools protocol
// over a small WebSocket client: open a page, evaluate script in it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <map>
#include <string>

class HeadlessBrowser {
  public:
    // Starts chromium with a profile of its own and a page target.
    explicit HeadlessBrowser(int width = 1000, int height = 800);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Empty when the browser runs and its page is attached; else why not.
    const std::string& failure() const { return failure_; }

    // Calls a DevTools method on the page; its "result", or an empty
    // object after `ms` or on an error.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int ms = 15000);
    bool navigate(const std::string& url);
    // The value of a script expression in the page (by value).
    QJsonValue evaluate(const QString& expression);
    // Waits until `expression` is true in the page.
    bool waitFor(const QString& expression, int ms = 15000);
    // A PNG of the page as it shows now.
    QByteArray screenshot(bool fullPage = true);

  private:
    bool attach(const QString& webSocketUrl, quint16 port);
    void sendFrame(const QByteArray& payload);
    void readFrames();

    QTemporaryDir profile_;
    QProcess process_;
    QTcpSocket socket_;
    QByteArray input_;
    QByteArray fragment_;
    bool upgraded_ = false;
    int nextId_ = 1;
    std::map<int, QJsonObject> replies_;
    std::string failure_;
};
