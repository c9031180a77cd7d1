// The busy state of a run, the counters, the run statistics and the picture
// dispatch.
#pragma once

#include <QLabel>
#include <array>
#include <cstdint>
#include <string>

// Set by Cancel and by the close request during a run; the runs stop on it.
extern bool AbortRequested;

// Enters (true) or leaves (false) the busy state of a run.
void SetBusy(bool busy);
// True while a run is under way (the close button is hidden).
bool IsBusy();

// Counters hold decimal text: read as a number (0 when not one), add, write back.
std::int32_t CounterValue(const QLabel* counter);
void SetCounter(QLabel* counter, std::int64_t value);
void IncrementCounter(QLabel* counter);

// ---- Run statistics ----
struct RunStatistics {
  std::array<std::uint32_t, 20> ring{};  // run time spent on each of the last thumbnails, ms
  std::uint8_t ringIndex = 1;            // slot (1-20) the next duration goes to
  std::uint32_t startTick = 0;           // tick count at the run's start
  bool running = false;                  // a run's statistics are being kept
};
extern RunStatistics Statistics;

// Run start: empties the ring, notes the tick count and shows the clock time
// in startTickLabel.
void StartRunStatistics();
// Run end: the whole run's time, and nothing left to do.
void EndRunStatistics();
// Records the thumbnail just written: its own time (shown as the last one)
// and the time the run spent on it, which the average and the time left use.
// With several workers the run spends less on a picture than the picture takes.
void RecordTick(std::uint32_t ownMs, std::uint32_t runMs);
// Writes the average, time left, elapsed time and speed labels.
void UpdateStatistics();
// "H h M min S s" for a number of milliseconds (modulo 2^32).
std::string FormatDuration(std::uint32_t ms);
