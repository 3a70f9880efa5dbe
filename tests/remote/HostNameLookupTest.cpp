// The host-name lookup off the window thread: its result comes back on the
// caller's thread through the event loop, and never to a destroyed caller.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>

#include "Resource.h"
#include "WaitUntil.h"

namespace {

// The lookup waits at the gate until the test opens it.
std::binary_semaphore started{0};
std::binary_semaphore gate{0};
std::atomic<QThread*> lookupThread{nullptr};

std::string GatedLookup() {
    lookupThread = QThread::currentThread();
    started.release();
    gate.acquire();
    return "stacja.example.org";
}

TEST(HostNameLookup, AnswersOnTheCallersThreadWithoutBlockingIt) {
    QObject context;
    bool called = false;
    std::string name;
    QThread* calledOn = nullptr;
    remote::LookUpHostName(
        &context,
        [&](const std::string& found) {
            called = true;
            name = found;
            calledOn = QThread::currentThread();
        },
        GatedLookup);
    // The lookup is held at the gate, yet the call has already returned.
    ASSERT_TRUE(started.try_acquire_for(std::chrono::seconds(10)));
    EXPECT_FALSE(called);
    gate.release();
    ASSERT_TRUE(WaitUntil([&] { return called; }));
    EXPECT_EQ(name, "stacja.example.org");
    EXPECT_EQ(calledOn, QThread::currentThread());
    EXPECT_NE(lookupThread, QThread::currentThread());
}

TEST(HostNameLookup, AGoneCallerIsNotCalled) {
    auto context = std::make_unique<QObject>();
    bool called = false;
    remote::LookUpHostName(
        context.get(), [&](const std::string&) { called = true; }, GatedLookup);
    ASSERT_TRUE(started.try_acquire_for(std::chrono::seconds(10)));
    // The worker deletes itself once its end has gone through the event
    // loop, so by then the call to the caller would have come.
    const QPointer<QThread> worker(lookupThread.load());
    ASSERT_FALSE(worker.isNull());
    context.reset();
    gate.release();
    ASSERT_TRUE(WaitUntil([&] { return worker.isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

}  // namespace
