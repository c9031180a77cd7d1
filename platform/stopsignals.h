// Stop requests by signal, for a run without windows. Ctrl-C (SIGINT),
// SIGTERM and SIGHUP ask the run to stop as the Cancel button does: the
// pictures in flight are finished and the logs written. A second one ends
// the program at once. SIGPIPE is ignored, so a closed standard output or
// error only loses the messages.
#pragma once

namespace platform {

// Installs the handlers; call once, before any worker thread starts.
void CatchStopSignals();
// The first stop signal received (SIGINT, SIGTERM or SIGHUP), 0 while none.
int StopSignal();
// The exit status that reports it: 128 + its number (130, 143, 129).
int StopSignalStatus();

}  // namespace platform
