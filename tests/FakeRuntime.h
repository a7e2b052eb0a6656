#pragma once
// The one stand-in for the world outside the run-time layer: clocks, the
// counter, the tick count and the waits, plus the process-wide generator
// state and format settings. Created, it installs itself; destroyed, it puts
// everything back as it found it.

#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/Clocks.h"
#include "rtl/DateUtils.h"
#include "rtl/Random.h"

class FakeRuntime : public rtl::ClockSource {
public:
    FakeRuntime() : seed_(rtl::RandSeed), settings_(rtl::FormatSettings) {
        previous_ = Install(this);
    }
    ~FakeRuntime() override {
        Install(previous_);
        rtl::RandSeed = seed_;
        rtl::FormatSettings = settings_;
    }
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;

    // The counter, and whether reading it works.
    std::uint64_t counter = 0;
    bool counterWorks = true;
    int counterReads = 0;
    std::uint32_t ticks = 0;
    int tickReads = 0;
    // The wall clock, given the number of the reading (1 for the first).
    std::function<rtl::TDateTime(int reading)> now = [](int) {
        return rtl::TDateTime{2026, 3, 4, 9, 5, 7, 0};
    };
    int nowReads = 0;
    // Waits take no time; each is recorded, then onSleep runs "during" it.
    std::vector<std::uint32_t> sleeps;
    std::function<void(int index, std::uint32_t ms)> onSleep;

    bool ReadCounter(std::uint64_t& count) override {
        ++counterReads;
        if (counterWorks) {
            count = counter;
        }
        return counterWorks;
    }
    std::uint32_t TickCount() override {
        ++tickReads;
        return ticks;
    }
    rtl::TDateTime Now() override { return now(++nowReads); }
    void Sleep(std::uint32_t ms) override {
        sleeps.push_back(ms);
        if (onSleep) {
            onSleep(static_cast<int>(sleeps.size()), ms);
        }
    }

private:
    rtl::ClockSource* previous_ = nullptr;
    std::uint32_t seed_;
    rtl::TFormatSettings settings_;
};
