// Helpers for test fixtures that run a server of their own (Prosody,
// mosquitto): a free loopback port, starting a program with its output in a
// file, stopping it, and a self-signed certificate made with openssl.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testproc {

// A TCP port free on 127.0.0.1 right now (0 when none could be had).
int FreeLoopbackPort();
// True when a TCP connection to host:port is accepted.
bool Accepts(const std::string& host, int port);
// Starts args[0] from PATH with stdout and stderr sent to logFile. The child
// gets SIGTERM if the test process dies first, so a crashed test leaves no
// server behind. -1 when it could not be forked.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile);
// Runs args to its end; its exit status, or -1 when it did not exit.
int Run(const std::vector<std::string>& args, const std::string& logFile);
// SIGTERM (or `signal`), then SIGKILL after 5 s; reaps the child.
void Stop(pid_t pid, int signal = 15);
std::string ReadFile(const std::string& path);
// Makes a self-signed certificate (and key) for commonName in dir as
// <name>.crt and <name>.key.
bool MakeCertificate(const std::string& dir, const std::string& name, const std::string& commonName,
                     std::string& error);

}  // namespace testproc
