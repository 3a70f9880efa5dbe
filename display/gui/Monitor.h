// The pages' widgets: the widgets of each gauge and the group boxes of
// each page. The data maps they show are the widget-free PageMaps.
#pragma once

#include <array>
#include <string>

#include "PageMaps.h"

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

// One tab page's widgets: its group boxes and gauges by entry key.
struct Monitor {
    std::array<QGroupBox*, 6> groupBoxes{};
    std::array<Gauge, 6> gauges{};
};

// The six page models, index = page number.
using Monitors = std::array<Monitor, 6>;
