// A load generator for the HTTP benchmarks: threads that each send one GET
// per connection, as fast as the server answers, with plain blocking POSIX
// calls (benchmark code, never the program's), and count whole answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Load {
    long answers = 0;  // complete 200 answers
    long failures = 0;
    double seconds = 0;
    double perSecond() const { return seconds > 0 ? answers / seconds : 0; }
};

// One request on a new connection; true for a "200" answer read to its end.
inline bool OneRequest(unsigned short port, const std::string& request, std::size_t minBytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    std::size_t total = 0;
    char head[16] = {};
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (total < sizeof head - 1)
            std::memcpy(
                head + total, buffer,
                std::min<std::size_t>(static_cast<std::size_t>(n), sizeof head - 1 - total));
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok && std::strncmp(head + 9, "200", 3) == 0 && total >= minBytes;
}

// `threads` clients for `seconds`, each answer at least `minBytes` long.
inline Load RunLoad(unsigned short port, const std::string& path, int threads, double seconds,
                    std::size_t minBytes) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::atomic<long> answers{0}, failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            while (!stop) (OneRequest(port, request, minBytes) ? answers : failures)++;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& t : pool) t.join();
    Load load;
    load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    load.answers = answers;
    load.failures = failures;
    return load;
}

}  // namespace bench
