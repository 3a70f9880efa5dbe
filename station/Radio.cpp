// HC-12 channel exchanges. The 100 ms pauses block the main thread on
// purpose: the module needs them and no tick may run in between.
#include "Radio.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace station {

std::optional<int> ParseChannelAnswer(const char* answer) {
    static constexpr char kPrefix[] = "OK+RC";
    if (std::strncmp(answer, kPrefix, sizeof kPrefix - 1) != 0) return std::nullopt;
    const char* p = answer + sizeof kPrefix - 1;
    int value = 0;
    int digits = 0;
    while (digits < 3 && p[digits] >= '0' && p[digits] <= '9')
        value = value * 10 + (p[digits++] - '0');
    if (digits == 0) return std::nullopt;
    return value;
}

std::string ChannelName(int channel) {
    char text[16];
    std::snprintf(text, sizeof text, "C%03d", channel);
    return text;
}

void RadioPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void ReadRadioChannel(ComPort& port, Host& host, std::string& channelLabel,
                      const std::function<void(int)>& onChannel) {
    ReplyBuffer answer;
    if (!SendLineCommand(port, host, "HCATON", answer)) return;
    host.stopPolling();
    RadioPause();
    if (!SendLineCommand(port, host, "AT+RC\r\n", answer)) return;
    if (const auto channel = ParseChannelAnswer(reinterpret_cast<const char*>(answer.data()))) {
        if (onChannel) onChannel(*channel);
        channelLabel = ChannelName(*channel);
    }
    if (SendLineCommand(port, host, "HCATOFF", answer)) host.startPolling();
}

void SetRadioChannel(ComPort& port, Host& host, std::string_view channelName,
                     std::string& channelLabel) {
    ReplyBuffer answer;
    if (!SendLineCommand(port, host, "HCATON", answer)) return;
    host.stopPolling();
    RadioPause();
    channelLabel = channelName;
    const std::string command = "AT+" + std::string(channelName) + "\r\n";
    if (!SendLineCommand(port, host, command, answer)) return;
    host.dialogs().information("Ustawiono kanał " + std::string(channelName));
    if (SendLineCommand(port, host, "HCATOFF", answer)) host.startPolling();
}

}  // namespace station
