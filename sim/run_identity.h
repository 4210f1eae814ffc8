// A short name for what a computation depends on (a diagram's text and the
// options that change its outcomes), to tell whether two runs computed the
// same thing: a journal and the run that resumes it.
#ifndef VEXIL_SIM_RUN_IDENTITY_H
#define VEXIL_SIM_RUN_IDENTITY_H

#include <string>

namespace vexil::sim {

// 64-bit FNV-1a of the text, as 16 hexadecimal digits.  Not a defence
// against forgery: a check that nothing changed by accident.
std::string identity_hash(const std::string &text);

}  // namespace vexil::sim

#endif
