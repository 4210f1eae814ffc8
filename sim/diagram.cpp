// A diagram's messages and its blocks by name (diagram.h).
#include "diagram.h"

namespace vexil::sim {

// An empty block or field drops out of the text: file "d.json", block "g" and field "rpar" give
// "d.json: block 'g', field 'rpar': " before the message, and without the field "d.json: block
// 'g': ".
std::string diagram_message(const std::string &file, const std::string &block,
                            const std::string &field, const std::string &message) {
    std::string text = file + ": ";
    if (!block.empty()) text += "block '" + block + "'" + (field.empty() ? ": " : ", ");
    if (!field.empty()) text += "field '" + field + "': ";
    return text + message;
}

std::string parameter_message(const std::string &file, const std::string &block,
                              const std::string &parameter, const std::string &slot,
                              const std::string &message) {
    std::string text = file + ": block '" + block + "', parameter '" + parameter + "'";
    if (!slot.empty()) text += " (" + slot + ")";
    return text + ": " + message;
}

int Diagram::find_block(const std::string &name) const {
    if (block_index_.size() == blocks.size()) {
        const auto it = block_index_.find(name);
        return it == block_index_.end() ? -1 : it->second;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)  // blocks set up by hand
        if (blocks[i].name == name) return static_cast<int>(i);
    return -1;
}

void Diagram::add_block(BlockDefinition block) {
    if (block_index_.size() == blocks.size()) block_index_.emplace(block.name, static_cast<int>(blocks.size()));
    blocks.push_back(std::move(block));
}

}  // namespace vexil::sim
