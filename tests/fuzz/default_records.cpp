/*
 * Turns a block's catalogue entry into a Record. The path is lookup, then the simulator's
 * evaluator and layout filling a BlockDefinition, then a copy of its arrays and sizes into the
 * Record. The parsed catalogue stays in function statics between calls with no lock, so calls must
 * come from one thread at a time. A catalogue that from_texts rejects, or defaults that throw,
 * give an empty result instead of an exception.
 */
#include "default_records.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "block_layout.h"
#include "catalogue.h"
#include "diagram_values.h"
#include "expressions.h"

namespace vexil::fuzz {

namespace {

// The catalogue as the files in the directory give it, read once (by the
// thread that sets up the cases, before any block runs).
const sim::Catalogue *catalogue_in(const std::string &dir) {
    static std::string read_from;
    static std::unique_ptr<sim::Catalogue> catalogue;
    // Holds one directory at a time: asking for another replaces the catalogue, and pointers
    // returned earlier then dangle.
    if (catalogue && read_from == dir) return catalogue.get();
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::filesystem::path> files;
    for (auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto &f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        texts.emplace_back(f.filename().string(), text.str());
    }
    try {
        catalogue = std::make_unique<sim::Catalogue>(sim::Catalogue::from_texts(texts));
    } catch (const std::exception &) {
        // Dropping the old catalogue too means the next call reads its directory afresh.
        catalogue.reset();
        return nullptr;
    }
    read_from = dir;
    return catalogue.get();
}

}  // namespace

std::optional<Record> default_record(const std::string &catalogue_dir, const std::string &block) {
    const sim::Catalogue *catalogue = catalogue_in(catalogue_dir);
    if (catalogue == nullptr) return std::nullopt;
    const sim::BlockEntry *entry = catalogue->find(block);
    // An alias without a layout borrows its target's, one step only; b.function below keeps the
    // name asked for.
    if (entry && !entry->alias_of.empty() && !entry->has_layout)
        entry = catalogue->find(entry->alias_of);
    if (entry == nullptr || !entry->is_block() || !entry->has_layout) return std::nullopt;

    sim::BlockDefinition b;
    b.name = "default";
    b.function = block;
    b.entry = entry;
    b.named = true;
    try {
        sim::Expressions expressions;
        sim::Evaluator evaluator(expressions);
        const std::string file = "catalogue";
        const sim::Where where{file, b.name, ""};
        sim::build_from_parameters(*entry, nullptr, b, evaluator, where);
        sim::apply_layout(*entry, b, file);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    Record r;
    r.form = entry->form == "arglist" ? Form::arglist : Form::record;
    r.rpar = b.rpar;
    r.ipar = b.ipar;
    r.z = b.z;
    r.x = b.x;
    r.xd.assign(r.x.size(), 0.0);
    for (int size : b.in_sizes) {
        std::vector<double> port(static_cast<size_t>(std::max(size, 0)));
        // Values repeat 0, 0.5, 1, 1.5, so a port of five ends in 0 again.
        for (size_t i = 0; i < port.size(); ++i) port[i] = static_cast<double>(i % 4) * 0.5;
        r.in.push_back(std::move(port));
    }
    for (int size : b.out_sizes) r.out.emplace_back(static_cast<size_t>(std::max(size, 0)), 0.0);
    r.evout.assign(static_cast<size_t>(std::max(b.event_outputs, 0)), 0.0);
    r.nevprt = b.event_inputs > 0 ? 1 : 0;
    return r;
}

}  // namespace vexil::fuzz
