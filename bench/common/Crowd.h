// Crowds of XMPP sessions for the benchmarks that load one copy through a
// private Prosody: accounts made as copies of one registered account's file,
// and worker processes (the benchmark itself again, with its worker's
// arguments) that each hold a share of the sessions, say "ready" once they
// are set, start on "go" from their standard input and print their figures
// before "done".
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProsodyServer.h"

namespace bench {

// Accounts name(0) … name(count - 1) on `prosody` (registered, not yet
// started) as copies of `user`'s account file: the same password, as
// prosodyctl would write them, without `count` runs of it. False when
// `user` has no account file.
inline bool CopyAccounts(const ProsodyServer& prosody, const std::string& user, int count,
                         const std::function<std::string(int)>& name) {
    const QString accounts =
        QString::fromStdString(prosody.directory() + "/data/" + prosody.domain() + "/accounts/");
    const QString from = accounts + QString::fromStdString(user) + QStringLiteral(".dat");
    if (!QFile::exists(from)) return false;
    for (int i = 0; i < count; ++i)
        QFile::copy(from, accounts + QString::fromStdString(name(i)) + QStringLiteral(".dat"));
    return true;
}

class Workers {
  public:
    // One worker for every `perWorker` of `n` sessions: this program with
    // `args(first, count)` for the sessions from `first`.
    Workers(int n, int perWorker, const std::function<QStringList(int first, int count)>& args) {
        for (int first = 0; first < n; first += perWorker) {
            auto w = std::make_unique<QProcess>();
            w->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            w->start(QCoreApplication::applicationFilePath(),
                     args(first, std::min(perWorker, n - first)));
            processes_.push_back(std::move(w));
            output_.emplace_back();
        }
    }

    // True once every worker has printed `word`.
    bool all(const char* word) {
        collect();
        for (const QByteArray& o : output_)
            if (!o.contains(word)) return false;
        return true;
    }
    // Every worker starts its run.
    void go() {
        for (auto& w : processes_) w->write("go\n");
    }
    // Waits up to `ms` for each worker to end and takes the rest of its output.
    void finish(int ms) {
        for (auto& w : processes_) w->waitForFinished(ms);
        collect();
    }
    // The lines the workers printed, worker by worker.
    std::vector<QByteArray> lines() const {
        std::vector<QByteArray> out;
        for (const QByteArray& o : output_)
            for (const QByteArray& l : o.split('\n')) out.push_back(l);
        return out;
    }

  private:
    void collect() {
        for (std::size_t w = 0; w < processes_.size(); ++w)
            output_[w] += processes_[w]->readAllStandardOutput();
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
    std::vector<QByteArray> output_;
};

}  // namespace bench
