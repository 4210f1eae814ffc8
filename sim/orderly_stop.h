// An orderly stop of a long run.  SIGINT, SIGTERM or the wall-time limit
// ask that no more work be handed out: the items running finish, their
// outcomes are kept, and the program writes what is complete, marked as
// partial.  A second signal asks to drop the items still running: the
// program writes what is complete at once and ends.
//
// The two signals are blocked in every thread from the start of main (so
// that threads started later, MPI's included, never take them) and waited
// for by one thread of their own; nothing runs inside a signal handler.
#ifndef VEXIL_SIM_ORDERLY_STOP_H
#define VEXIL_SIM_ORDERLY_STOP_H

#include <functional>
#include <string>

namespace vexil::sim::stop {

// The exit status of a run that stopped before its work was done.
constexpr int kPartialStatus = 3;

// First thing in main, before any thread starts.
void block_signals();
// For commands without an orderly stop: the signals act as they always do.
void release_signals();
// Starts waiting for the signals (and for the wall time, when positive).
void watch(double walltime_seconds);

// True once a signal or the wall time asked to stop.
bool requested();
// What asked: "SIGTERM", "SIGINT", "the wall-time limit", "rank 2's SIGTERM".
std::string reason();
// Asks to stop from elsewhere (a rank that took the signal).
void request(const std::string &why);

// What a second signal does before the program ends with kPartialStatus:
// write what is complete.  Set while the work runs, cleared after it.
void on_drop(std::function<void()> write_what_is_complete);

// "3h", "3h50m", "90m", "45s", "1:30:00", "2-00:00:00" (days, as Slurm
// writes them), or seconds; throws std::invalid_argument.
double parse_duration(const std::string &text);

}  // namespace vexil::sim::stop

#endif
