// The default record of a block, laid out by the simulator from the
// block's catalogue entry: every parameter at its default, the states,
// ports and event outputs the layout gives.  A record the block's own Part
// says fits, from which the fuzzer's mutations start.
#ifndef VEXIL_FUZZ_DEFAULT_RECORDS_H
#define VEXIL_FUZZ_DEFAULT_RECORDS_H

#include <optional>
#include <string>

#include "hostile_record.h"

namespace vexil::fuzz {

// Empty when the catalogue gives the block no layout (or its defaults do
// not lay out).  Inputs hold small values.
std::optional<Record> default_record(const std::string &catalogue_dir, const std::string &block);

}  // namespace vexil::fuzz

#endif
