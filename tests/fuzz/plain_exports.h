// Hostile calls of the vector kernels and plain routines.  Their signatures
// are fixed by include/vexil.h; their counts come first and every array is
// as long as the count says (the caller's promise), while the values in the
// arrays (symbol indices, bit counts, modes, alphabet sizes) are anything.
#ifndef VEXIL_FUZZ_PLAIN_EXPORTS_H
#define VEXIL_FUZZ_PLAIN_EXPORTS_H

#include <functional>
#include <string>

#include "hostile_record.h"

namespace vexil::fuzz {

// Tells the campaign what is about to be called, before the call, so that a
// crash report can name it.
using Announce = std::function<void(const std::string &arguments)>;

// True when `name` is a kernel or routine this fuzzer knows how to call;
// then one call with hostile arguments has been made.
bool call_plain(const std::string &name, void *function, Choices &c, const Announce &announce);

}  // namespace vexil::fuzz

#endif
