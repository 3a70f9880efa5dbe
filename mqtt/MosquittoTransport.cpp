#include "MosquittoTransport.h"

#include <QDeadlineTimer>

#include "MosquittoWorker.h"

namespace mqtt {

namespace {

// How long the end waits for the worker to finish its last call.
constexpr int kStopWaitMs = 3000;

}  // namespace

MosquittoTransport::MosquittoTransport(QObject* parent)
    : MqttTransport(parent),
      thread_(new QThread),
      worker_(new MosquittoWorker(kConnectDeadlineMs)) {
    thread_->setObjectName(QStringLiteral("mqtt"));
    worker_->moveToThread(thread_);
    connect(worker_, &MosquittoWorker::connected, this, [this](quint64 attempt) {
        if (attempt == attempt_) Q_EMIT connected();
    });
    connect(worker_, &MosquittoWorker::refused, this, [this](quint64 attempt, const QString& why) {
        if (attempt == attempt_) Q_EMIT refused(why);
    });
    connect(worker_, &MosquittoWorker::lost, this, [this](quint64 attempt, const QString& why) {
        if (attempt == attempt_) Q_EMIT lost(why);
    });
    connect(worker_, &MosquittoWorker::message, this,
            [this](quint64 attempt, const QByteArray& topic, const QByteArray& payload) {
                if (attempt == attempt_) Q_EMIT message(topic, payload);
            });
    thread_->start();
}

MosquittoTransport::~MosquittoTransport() {
    ++attempt_;
    MosquittoWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->shutdown(); }, Qt::QueuedConnection);
    thread_->quit();
    if (thread_->wait(QDeadlineTimer(kStopWaitMs))) {
        delete worker_;
        delete thread_;
    }
    // Otherwise the worker is still inside a lookup or connect: both stay
    // to the end of the process, which is near.
}

void MosquittoTransport::open(ConnectParams params) {
    const quint64 attempt = ++attempt_;
    MosquittoWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker,
        [worker, attempt, p = std::move(params)]() mutable { worker->open(std::move(p), attempt); },
        Qt::QueuedConnection);
}

void MosquittoTransport::close() {
    ++attempt_;
    MosquittoWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->close(); }, Qt::QueuedConnection);
}

void MosquittoTransport::publish(std::vector<MqttMessage> messages) {
    if (messages.empty()) return;
    MosquittoWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, m = std::move(messages)] { worker->publish(m); }, Qt::QueuedConnection);
}

void MosquittoTransport::subscribe(const std::string& filter) {
    MosquittoWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, filter] { worker->subscribe(filter); }, Qt::QueuedConnection);
}

}  // namespace mqtt
