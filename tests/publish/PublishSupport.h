// For the publishing tests: a suite sharing one Prosody started from the
// example configuration, and an independent XMPP client (pubsub_client.py,
// slixmpp) run as a child process whose printed events a test waits for.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ProsodySuite.h"
#include "WaitUntil.h"

template <typename Suite>
class PublishSuite : public ProsodySuite<Suite> {
  protected:
    using Accounts = typename ProsodySuite<Suite>::Accounts;
    static void StartProsody(const Accounts& accounts) {
        ProsodySuite<Suite>::StartProsody(accounts, ProsodyServer::Setup::Example);
    }
};

class PubsubClient {
  public:
    // jid: "user@domain" with its password, or a bare domain with "-" for
    // an anonymous sign-in; args: the action and its arguments.
    PubsubClient(const ProsodyServer& server, const std::string& jid, const std::string& password,
                 const std::vector<std::string>& args) {
        static std::atomic<int> serial{0};
        log_ = server.directory() + "/client-" + std::to_string(::getpid()) + "-" +
               std::to_string(++serial) + ".out";
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         PUBSUB_CLIENT,
                                         server.host(),
                                         std::to_string(server.port()),
                                         jid,
                                         password};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = testproc::Spawn(argv, log_);
    }
    ~PubsubClient() { testproc::Stop(pid_); }
    PubsubClient(const PubsubClient&) = delete;
    PubsubClient& operator=(const PubsubClient&) = delete;

    std::string Output() const { return testproc::ReadFile(log_); }
    // Waits for a printed line holding `text`, past `after` bytes of output.
    bool WaitFor(const std::string& text, std::size_t after = 0, int timeoutMs = 60000) const {
        return WaitUntil([&] { return Output().find(text, after) != std::string::npos; },
                         timeoutMs);
    }

  private:
    std::string log_;
    pid_t pid_ = -1;
};
