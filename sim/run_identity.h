// A short name for what a computation depends on (a diagram's text and the
// options that change its outcomes), to tell whether two runs computed the
// same thing: a journal and the run that resumes it.
#ifndef VEXIL_SIM_RUN_IDENTITY_H
#define VEXIL_SIM_RUN_IDENTITY_H

#include <cstdint>
#include <string>

namespace vexil::sim {

// 64-bit FNV-1a of the text.  Not a defence against forgery: a check that
// nothing changed by accident (a journal and the run that resumes it, the
// ranks of one MPI job).
std::uint64_t identity_value(const std::string &text);
// The same as 16 hexadecimal digits.
std::string identity_hash(const std::string &text);

// What tells this program from another build of it: the build ID the
// linker wrote into it (a hash of its contents), or without one a hash of
// its file.  Cheap: the ranks of an MPI job each take it at start-up,
// where reading a program built with debugging information (tens of
// megabytes) cost each rank a tenth of a second.
std::string program_identity();

}  // namespace vexil::sim

#endif
