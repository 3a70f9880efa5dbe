// A station feed with fixed pages and readings, for the benchmarks of the
// web page that run its server in their own process: by default the two
// pages of the example maps ("Pogoda", "Dom") with plausible values.
#pragma once

#include <utility>
#include <vector>

#include "StationFeed.h"

namespace bench {

class FixedFeed : public web::StationFeed {
  public:
    FixedFeed() : FixedFeed(ExamplePages(), ExampleReadings()) {}
    FixedFeed(std::vector<web::PageInfo> pages, const Readings& readings)
        : pages_(std::move(pages)), readings_(readings) {}

    static std::vector<web::PageInfo> ExamplePages() {
        return {{0,
                 "Pogoda",
                 {{0, "temp", "Temperatura", "na zewnątrz", "C", 1},
                  {1, "humi", "Wilgotność", "", "%", 1},
                  {2, "press", "Ciśnienie", "", "hPa", 1}}},
                {1,
                 "Dom",
                 {{0, "tin", "Temperatura", "w domu", "C", 1},
                  {1, "hin", "Wilgotność", "w domu", "%", 1}}}};
    }
    static Readings ExampleReadings() {
        Readings r{};
        r[0][0] = {true, 21.5f, 3};
        r[0][1] = {true, 64.0f, 2};
        r[0][2] = {true, 1013.2f, 2};
        r[1][0] = {true, 22.0f, 1};
        r[1][1] = {true, 45.5f, 0};
        return r;
    }

    const std::vector<web::PageInfo>& pages() const override { return pages_; }
    Readings readings() const override { return readings_; }
    web::LinkStatus link() const override { return web::LinkStatus::Ok; }

  private:
    std::vector<web::PageInfo> pages_;
    Readings readings_{};
};

}  // namespace bench
