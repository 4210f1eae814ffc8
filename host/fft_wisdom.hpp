// The host's FFT wisdom: plans measured ahead of time (make_fft_wisdom),
// shipped beside libvexil_host and imported once, before the host's first
// plan.
// Every process of an installation imports the same file and plans from it
// alone, never by measuring: each shape gets the same algorithm, hence the
// same bits, in every run, process and MPI rank, on every machine where
// FFTW has the codelets it had where the file was made (FFTW reads wisdom
// only there; elsewhere the estimate plans, as fixed a choice).
#ifndef VEXIL_HOST_FFT_WISDOM_HPP
#define VEXIL_HOST_FFT_WISDOM_HPP

#include <fftw3.h>

#include <string>

#include "fft_plans.hpp"
#include "vexil_host.h"

// Makes FFTW's planner safe for the whole process with the host's lock
// (installed once; idempotent).  Exported: the process's other users of
// FFTW in vexil find it (vexil_common/fft_planner.h) and use it in place of
// FFTW's own lock, since a second pair of planner hooks would replace it.
extern "C" VEXIL_HOST_API void vexil_host_make_fft_planner_safe(void);

namespace vexil::host::fft {

// The file's name beside the host, and the variable that names another
// file (empty: none, every plan from the estimate).
inline constexpr const char *kWisdomFileName = "vexil_host_fft.wisdom";
inline constexpr const char *kWisdomVariable = "VEXIL_FFT_WISDOM";

// The plan the imported wisdom holds for the shape, or null when it holds
// none that runs here (no file, a shape it lacks, or a plan whose codelets
// this CPU does not have).  The first call imports the wisdom.
fftw_plan plan_from_wisdom(const Shape &shape, const TransformBuffers &buffers);

// Records that a shape the wisdom should hold was planned by the estimate
// instead, and says so on standard error, once per process.
void note_estimated(const Shape &shape);

// The note, or "" while every such shape came from the wisdom.
std::string estimate_note();

}  // namespace vexil::host::fft

#endif
