// The HC-12 radio modules' channel: reading it after the port opens and
// setting it on the user's choice. Each bracket "HCATON" … "HCATOFF" puts
// the module into command mode; polling is stopped inside it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Exchange.h"

namespace station {

// The channel number in an "OK+RC" answer: up to three decimal digits
// after the prefix; nothing when the answer has no such number.
std::optional<int> ParseChannelAnswer(const char* answer);

// "C" and the channel in three digits.
std::string ChannelName(int channel);

// Reads the module's channel (HC-12 in use, port just opened). On a
// number read, `onChannel` gets it and `channelLabel` becomes its name.
// Polling runs again only when the bracket closed cleanly.
void ReadRadioChannel(ComPort& port, Host& host, std::string& channelLabel,
                      const std::function<void(int)>& onChannel);

// Sets the module to `channelName` (an item of the channel list, such as
// C005) and tells the user when the module took it.
void SetRadioChannel(ComPort& port, Host& host, std::string_view channelName,
                     std::string& channelLabel);

// The short waits the module needs around command mode.
void RadioPause();

}  // namespace station
