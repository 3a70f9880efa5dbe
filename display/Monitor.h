// Page models: the widgets of each gauge and the entries of each page.
#pragma once

#include <array>
#include <string>

#include "DataMap.h"

class QGroupBox;
class QLabel;
class QPushButton;
namespace vcl {
class Panel;
}

// One value's widgets. The widgets belong to their parents; a gauge only
// refers to them.
struct Gauge {
    QGroupBox* groupBox = nullptr;
    vcl::Panel* panel = nullptr;
    QLabel* subTitleLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QLabel* unitLabel = nullptr;
    QLabel* trendImage = nullptr;
    QPushButton* chartButton1 = nullptr;
    QPushButton* chartButton2 = nullptr;
    std::string title;
    std::string subTitle;
    std::string kind;
    std::string unit;
};

// One tab page: its group boxes and gauges by entry key, and its entries.
struct Monitor {
    std::array<QGroupBox*, 6> groupBoxes{};
    std::array<Gauge, 6> gauges{};
    DataMap entries;
};

// The six page models, index = page number.
using Monitors = std::array<Monitor, 6>;
