// A diagram as the engine runs it: every expression evaluated, every name
// resolved to an index, every size known.  Loading checks the file's shape;
// the engine checks what needs the library (exports, sizes, loops).
#ifndef VEXIL_SIM_DIAGRAM_H
#define VEXIL_SIM_DIAGRAM_H

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "block_table.h"
#include "catalogue.h"

namespace vexil::sim {

// The simulator speaks the catalogue's vocabulary (BlockEntry, palette(), ...).
using namespace vexil::catalogue;

// A diagram that cannot run; the message names the file, the block and the
// field.
class DiagramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds "FILE: block 'B', field 'F': message" (block or field may be empty).
std::string diagram_message(const std::string &file, const std::string &block,
                            const std::string &field, const std::string &message);

// Builds "FILE: block 'B', parameter 'P' (SLOT): message".
std::string parameter_message(const std::string &file, const std::string &block,
                              const std::string &parameter, const std::string &slot,
                              const std::string &message);

// A host block's kind (host_kinds.h) and the fields its parse read.
struct HostKindDescription;
struct HostSettings;

struct PortRef {
    int block = -1;
    int port = 0;  // 0-based
};

struct Link {
    PortRef from, to;
};

struct BlockDefinition {
    std::string name;
    const HostKindDescription *host = nullptr;  // null: a block of the library
    std::string function;                       // export name (library blocks)
    CallingForm form = CallingForm::record;
    std::vector<double> rpar, z, x;
    std::vector<int> ipar;
    std::vector<int> in_sizes, out_sizes;
    int event_inputs = 0;
    int event_outputs = 0;
    bool feedthrough = true;     // outputs depend directly on inputs
    bool always_active = false;  // called at job 1 while integrating
    std::vector<double> firing;  // first date of each event output (< 0: none)

    // Library blocks that the catalogue lays out.
    const BlockEntry *entry = nullptr;  // null: no layout known, arrays taken as written
    bool named = false;                 // written with "block" and "params"
    bool needs_event = false;           // acts only when an event input is linked
    // Input ports its parameters read (inputs that exist only in another
    // mode come after them): later ones may stay unlinked, and are dropped.
    std::size_t inputs_read = SIZE_MAX;
    // Values of parameters that live only in the port sizes (named blocks).
    std::vector<std::pair<std::string, double>> port_parameters;
    // Which of the fields the layout can give a raw block wrote itself.
    struct Written {
        bool in = false, out = false, event_inputs = false, event_outputs = false, feedthrough = false,
             firing = false;
    } written;

    // Host blocks: the kind's own fields, as its parse read them.
    std::shared_ptr<const HostSettings> host_settings;
};

struct SolverSettings {
    std::string method = "msbdf";
    double rtol = 1e-6;
    double atol = 1e-9;
    double initial_step = 1e-6;
    double max_step = 0.0;  // 0: no limit
};

struct ResultDefinition {
    std::string name;
    std::string expression;
};

// An analysis of one probe's record, computed after the run; its outputs
// are what results read as NAME.OUTPUT (analysis_results.h).
struct AnalysisDefinition {
    std::string name;
    std::string kind;             // psd, phase_noise, eye, constellation, ser, histogram
    int probe = -1;               // the probe block
    std::vector<int> signal;      // the probe's data columns it reads, from 0
    bool whole_inputs = false;    // signal names input ports instead, each read entry after entry
    double from = 0.0;            // rows dated before this are left out
    std::vector<std::pair<std::string, double>> numbers;      // settings as evaluated
    std::vector<std::pair<std::string, std::string>> texts;  // window, record, ideal, ...
    std::vector<double> band, range;
    std::string picture;  // file name of its picture; empty: none
};

struct Diagram {
    std::string file;  // for messages
    std::vector<std::pair<std::string, double>> context;
    std::vector<BlockDefinition> blocks;
    std::vector<Link> links, event_links;
    double final_time = 0.0;
    SolverSettings solver;
    std::optional<std::uint64_t> seed;  // companion generator seed
    long max_same_time_activations = 100000;
    std::vector<std::string> report;  // blocks whose final states are shown
    std::vector<ResultDefinition> results;
    std::vector<AnalysisDefinition> analyses;

    int find_block(const std::string &name) const;  // -1 when absent
    // Appends a block and indexes its name, so that finding a block by name
    // stays constant-time in diagrams of any size.
    void add_block(BlockDefinition block);

private:
    std::unordered_map<std::string, int> block_index_;  // of blocks added through add_block
};

}  // namespace vexil::sim

#endif
