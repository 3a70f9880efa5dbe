// The owner's phone in the end-to-end tests: tests/support/phone/phone.py,
// an independent XMPP client (slixmpp), signed in to the test's Prosody.
// Its chat messages are gathered from the event loop.
#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

#include "ProsodyServer.h"
#include "WaitUntil.h"

class Phone {
  public:
    Phone(const std::string& user, const std::string& password, const ProsodyServer& prosody) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line == QLatin1String("ready"))
                    ready_ = true;
                else if (line.startsWith(QLatin1String("msg ")))
                    messages_.append(line.mid(4));
            }
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(WIATROWNIK_SOURCE_DIR "/tests/support/phone/phone.py"),
                        QString::fromStdString(user + "@" + prosody.domain() + "/telefon"),
                        QString::fromStdString(password), QString::number(prosody.port()),
                        QString::fromStdString(prosody.certificateFile())});
    }
    ~Phone() {
        process_.write("quit\n");
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    bool WaitReady(int boundMs) {
        return WaitUntil([&] { return ready_; }, boundMs);
    }
    void Send(const std::string& to, const std::string& body) {
        process_.write(("send " + to + "\t" + body + "\n").c_str());
    }
    // "FROM<TAB>BODY" of every chat message so far.
    const QStringList& Messages() const { return messages_; }
    // The first message at or after `from` whose body holds `part`.
    bool WaitFor(const QString& part, int boundMs, qsizetype from = 0) {
        return WaitUntil([&] { return Find(part, from) >= 0; }, boundMs);
    }
    qsizetype Find(const QString& part, qsizetype from = 0) const {
        for (qsizetype i = from; i < messages_.size(); ++i)
            if (messages_[i].section(QLatin1Char('\t'), 1).contains(part)) return i;
        return -1;
    }

  private:
    QProcess process_;
    bool ready_ = false;
    QStringList messages_;
};
