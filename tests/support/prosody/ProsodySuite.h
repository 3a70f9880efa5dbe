// A test suite that shares one private Prosody, started once for the suite
// with its accounts; each test of the suite fails at once, with the reason,
// when the server could not start. `Suite` is the deriving suite, so each
// suite has a server of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProsodyServer.h"

template <typename Suite>
class ProsodySuite : public testing::Test {
  protected:
    using Accounts = std::vector<std::pair<std::string, std::string>>;  // user, password

    static void StartProsody(const Accounts& accounts,
                             ProsodyServer::Setup setup = ProsodyServer::Setup::StartTls) {
        server_ = std::make_unique<ProsodyServer>(setup);
        std::string error;
        bool ok = true;
        for (const auto& [user, password] : accounts)
            ok = ok && server_->Register(user, password, error);
        if (!ok || !server_->Start(error)) {
            startError_ = error;
            server_.reset();
        }
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_) << "Prosody did not start: " << startError_; }

    static inline std::unique_ptr<ProsodyServer> server_;
    static inline std::string startError_;
};
