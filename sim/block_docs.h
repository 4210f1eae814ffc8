// The catalogue for people: the palette's listing (vexil-sim blocks), one
// block's parameters, ports, events and states (vexil-sim describe), and
// docs/blocks.md (vexil-sim docs), all from the same entries.
#ifndef VEXIL_SIM_BLOCK_DOCS_H
#define VEXIL_SIM_BLOCK_DOCS_H

#include <string>

#include "catalogue.h"

namespace vexil::sim {

// The simulator speaks the catalogue's vocabulary (BlockEntry, palette(), ...).
using namespace vexil::catalogue;

// The exports of one family, or of all when family is empty; throws
// std::invalid_argument for an unknown family.
std::string palette_listing(const Catalogue &catalogue, const std::string &family);

// Throws std::invalid_argument for an unknown name, with a suggestion.
std::string block_description(const Catalogue &catalogue, const std::string &name);

// docs/blocks.md.
std::string blocks_markdown(const Catalogue &catalogue);

// A diagram block of the entry with every parameter at its default, or the
// entry's own example.
nlohmann::ordered_json example_block(const BlockEntry &entry);

}  // namespace vexil::sim

#endif
