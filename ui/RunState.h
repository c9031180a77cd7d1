// The busy state of a run, the counters, the run statistics and the picture
// dispatch.
#pragma once

#include <QLabel>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "generation/Engine.h"

// Set by Cancel and by the close request during a run; the run stops on it.
// Read by the run's thread.
extern std::atomic<bool> AbortRequested;

// Enters (true) or leaves (false) the busy state of a run.
void SetBusy(bool busy);
// True while a run is under way (the close button is hidden).
bool IsBusy();

// Shows a number on a counter.
void SetCounter(QLabel* counter, std::int64_t value);

// A run's start as the windows show it: the busy state, the animation, and
// the errors counter going on from what it showed.
void EnterRun();
// Shows a run's counters and gauge; the errors counter adds the run's
// errors to those shown before the run.
void ShowRunCounters(const RunCounters& counters);
// A run's end: the animation and gauge hidden, the statistics ended, the
// busy state left; the run's errors stay on the errors counter.
void LeaveRun(const RunResult& result);

// ---- Run statistics ----
struct RunStatistics {
  std::array<std::uint32_t, 20> ring{};  // run time spent on each of the last thumbnails, ms
  std::uint8_t ringIndex = 1;            // slot (1-20) the next duration goes to
  std::uint8_t samples = 0;              // slots that hold a duration of this run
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
// Writes the average (the mean of the durations recorded, at most the last
// twenty), time left, elapsed time and speed labels for a run that has
// handled `handled` of its `total` files.
void UpdateStatistics(int handled, int total);
// "H h M min S s" for a number of milliseconds (modulo 2^32).
std::string FormatDuration(std::uint32_t ms);
