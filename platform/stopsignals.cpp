/*
 * A handler records the first of SIGINT, SIGTERM or SIGHUP in a lock-free atomic, which the run
 * polls through StopSignal; a second such signal restores the default action and raises it again.
 * SIGPIPE is set to be ignored.
 */
#include "platform/stopsignals.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// The first stop signal is recorded; a second one takes its default action.
void OnStopSignal(int sig) {
  int none = 0;
  // The exchange succeeds only while nothing is recorded, so the first signal wins.
  if (stopSignal.compare_exchange_strong(none, sig)) return;
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, nullptr);
  // The signal stays blocked while its handler runs, so the raised one arrives on return and ends
  // the process.
  raise(sig);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  // All three are blocked during the handler, so they never interleave.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop.sa_mask, sig);
  stop.sa_flags = SA_RESTART;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);
}

int StopSignal() { return stopSignal.load(); }

int StopSignalStatus() {
  const int sig = StopSignal();
  // SIGINT is 2, so it gives 130.
  return sig == 0 ? 0 : 128 + sig;
}

}  // namespace platform
