// Work items spread over the ranks of an MPI job (mpirun -n P vexil-sim
// ...).  Every rank reads the same command line and evaluates the same
// diagrams; rank 0 hands out work items in chunks to whichever rank asks
// next (each rank asks for its next chunk as it starts the last item of
// one), runs items itself on local threads beside that, combines the
// outcomes with the same scheduler as a single process (replicas.h), and
// alone prints and writes the results.  Outcomes depend on the item only,
// so the table is the same for any number of ranks and threads.
//
// Without mpirun (or in a build without MPI) nothing here is active and
// the program runs as one process.
#ifndef VEXIL_SIM_MPI_JOBS_H
#define VEXIL_SIM_MPI_JOBS_H

#include <functional>
#include <string>
#include <vector>

#include "replicas.h"

namespace vexil::sim::mpi {

// Starts MPI when the program was started by mpirun; a no-op otherwise.
void start(int *argc, char ***argv);
// Ends MPI if it was started.
void stop();

// True when this process is one of two or more ranks.
bool distributed();
// True on ranks other than 0: they run items and report nothing.
bool worker();

// Every rank of the job started from the same thing: `identity` (the
// command line, the diagram as read, the program) is hashed on every rank
// and compared with rank 0's.  Throws DiagramError on every rank, naming
// the ranks that differ, when any does, so that no table mixes rows of two
// diagrams.  A no-op outside an MPI job.
void agree(const std::string &identity);

// The items of the job over every rank; on rank 0 the outcomes, on the
// other ranks an empty list (nothing to report).  A failed item throws
// WorkItemError on rank 0 once every rank has stopped.
std::vector<PointOutcome> run_replicas(const std::vector<PointWork> &points,
                                       const ReplicaSettings &settings, int threads,
                                       const RunOptions &options,
                                       const std::function<void(int, int)> &progress);

// Items a rank takes with each request for work: 0 (the default) sizes
// each chunk from the items left, any other count fixes it (1: one item
// per request).  Which items run, their streams and the combination do
// not depend on it.
void set_items_per_request(int items);

// The items of a scheduler made by the caller, over every rank (rank 0's
// scheduler hands them out; the others' is not used).  An orderly stop
// asked on any rank stops the hand-out on rank 0.
void run_items(ReplicaScheduler &scheduler, const std::vector<PointWork> &points, int threads,
               const RunOptions &options, const std::function<void(int, int)> &progress);

// A RunSummary as text and back, exactly (doubles by their bits).
std::string encode(const RunSummary &summary);
RunSummary decode(const std::string &text);

}  // namespace vexil::sim::mpi

#endif
