// The example Prosody configuration as users copy it: it starts, serves the
// exported page and WebSocket from one HTTP port, lets an anonymous visitor
// sign in, and keeps visitors from creating or publishing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>

#include "PublishSupport.h"

namespace {

// One HTTP request over loopback; the whole answer (up to the server's
// close or 5 s of silence).
std::string HttpExchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval bound{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        for (int i = 0; i < 64; ++i) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<size_t>(n));
            if (answer.find("\r\n\r\n") != std::string::npos &&
                answer.find("101 Switching") != std::string::npos)
                break;
        }
    }
    ::close(fd);
    return answer;
}

class ExampleServerTest : public PublishSuite<ExampleServerTest> {
  protected:
    static void SetUpTestSuite() { StartProsody({{"ola", "ola-pass"}, {"stacja", "stacja-pass"}}); }
};

TEST_F(ExampleServerTest, ServesThePageAndWebSocketFromOnePort) {
    {
        std::ofstream page(server_->pageDirectory() + "/index.html");
        page << "<title>Stacja</title>";
    }
    const std::string page = HttpExchange(
        server_->httpPort(), "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_NE(page.find("200"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>Stacja</title>"), std::string::npos) << page;
    const std::string upgrade =
        HttpExchange(server_->httpPort(),
                     "GET /xmpp-websocket HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: xmpp\r\n\r\n");
    EXPECT_NE(upgrade.find("101 Switching Protocols"), std::string::npos) << upgrade;
}

// What an anonymous visitor may not do to the component, and what it gets.
TEST_F(ExampleServerTest, AnonymousVisitorCannotCreateOrPublish) {
    const std::string service = server_->pubsubService();
    struct Case {
        const char* action;
        const char* node;
        const char* done;  // what the client says when the server agrees
    } cases[] = {{"create", "wiatrownik/obca", "created"},
                 {"publish", "wiatrownik/obca", "published"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        PubsubClient visitor(*server_, server_->visitorDomain(), "-", {c.action, service, c.node});
        ASSERT_TRUE(visitor.WaitFor("refused ")) << visitor.Output();
        EXPECT_EQ(visitor.Output().find(c.done), std::string::npos) << visitor.Output();
        EXPECT_NE(visitor.Output().find("@" + server_->visitorDomain() + "/"), std::string::npos);
    }
}

}  // namespace
