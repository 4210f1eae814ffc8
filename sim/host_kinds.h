// Host blocks, the simulator's own (clock, constant, gain, ...).  Each kind
// is described once, by one const entry of the table in host_blocks.cpp:
// its name, its fields and how they are read, its ports, its jobs and its
// traits, as a solver library describes each of its methods by one const
// struct of functions.  The diagram reader, the setup and the engine know a
// host block only through its entry, so that a new kind is one entry there.
// Internal to the simulator.
#ifndef VEXIL_SIM_HOST_KINDS_H
#define VEXIL_SIM_HOST_KINDS_H

#include <optional>
#include <string>
#include <vector>

#include "diagram.h"
#include "diagram_values.h"

namespace vexil::sim {

struct Runtime;
struct RuntimeBlock;

// A kind's fields as its parse read them; each kind derives its own, and
// its jobs read them back (settings_of).  Fixed once the diagram is read.
struct HostSettings {
    virtual ~HostSettings() = default;
};

// What a kind keeps while a run goes on (a delay's value, a probe's file),
// made by its start (job 4), which comes before any other job of a run.
struct HostState {
    virtual ~HostState() = default;
};

// The fields of one host block's JSON object, as a kind's parse reads them.
// Every refusal names the file, the block and the field:
// "FILE: block 'B', field 'F': message".
class HostFields {
public:
    HostFields(const Json &object, Evaluator &evaluator, const Where &where)
        : object_(object), ev_(evaluator), where_(where) {}

    bool has(const char *key) const;
    // A number or an expression; the fallback where the field is left out.
    double number(const char *key, double fallback) const;
    double required_number(const char *key) const;  // "missing" when left out
    // A list (or one value) of numbers or expressions.
    std::vector<double> list(const char *key, std::vector<double> fallback) const;
    std::vector<double> required_list(const char *key) const;
    int count(const char *key, int fallback) const;  // a whole number >= 0
    bool flag(const char *key, bool fallback) const;  // true or false
    std::string text(const char *key) const;        // a string, required

    // "size": the size of the block's ports; 0 when left out, which takes
    // it from the link that drives the block.
    int size() const;
    // "event_inputs": 0 (left out) or 1.
    int event_inputs() const;
    // A list of one value serves every entry of a port; a longer one fixes
    // the port's size, which must then agree with the size given.
    int size_from_list(const char *key, const std::vector<double> &list, int size) const;

    [[noreturn]] void fail(const char *key, const std::string &message) const;

private:
    const Json &object_;
    Evaluator &ev_;
    const Where &where_;
};

// What the setup and the engine ask of a block's kind.
struct HostTraits {
    // Its outputs follow the time: it takes part in every activation, and
    // the blocks without event inputs that it drives take part with it.
    bool time_source = false;
    // Its outputs do not wait for its inputs: they are given at the start
    // (job 4) as well as at jobs 1 and 6.
    bool shows_outputs_at_start = false;
    // It acts at its activations (a delay, a probe): fed by continuous
    // blocks, which are always active, it needs an event input to say when.
    bool needs_clock_when_continuous = false;
    // Each of its inputs takes its own size from its link (a probe's
    // columns); otherwise every port of a size left out takes the one size
    // of the link that drives it.
    bool inputs_sized_apart = false;
};

// One field of a kind, for its reference (describe, docs/blocks.md).
struct HostFieldDoc {
    const char *name;
    const char *default_value;  // "" when the diagram must give it
    const char *meaning;
};

// A merged clock's period and first date: its ticks at start + k·period.
struct ClockRate {
    double period, start;
};

struct HostKindDescription {
    const char *name;                 // as written: "host": "clock"
    std::vector<const char *> fields;  // its own fields, besides name, host and comment
    // Reads the fields into the block: its settings, its ports (in_sizes,
    // out_sizes: 0 where the size comes from a link), its event outputs and
    // their first dates (firing), feedthrough.  Fails through the fields.
    void (*parse)(const HostFields &fields, BlockDefinition &block);

    // Its jobs; null where the kind has nothing to do.
    void (*start)(Runtime &rt, RuntimeBlock &b) = nullptr;             // job 4, before its outputs
    void (*outputs)(RuntimeBlock &b, double t) = nullptr;              // jobs 1 and 6
    void (*update)(Runtime &rt, RuntimeBlock &b, double t) = nullptr;  // job 2
    void (*end)(Runtime &rt, RuntimeBlock &b) = nullptr;               // job 5
    // One of its events was taken off the queue (a clock dates its next
    // tick).
    void (*fired)(Runtime &rt, int block, int output) = nullptr;
    // Its ticks, where it is one of the diagram's merged clocks, which the
    // engine runs as one event source (sampled_clocks.h) instead of
    // queueing the block's own events; none for a block whose events are
    // its own.
    std::optional<ClockRate> (*sampled_rate)(const BlockDefinition &b) = nullptr;
    // The state the summary reports for it (a delay: the value it holds);
    // null: its z.
    std::vector<double> (*reported_state)(const RuntimeBlock &b) = nullptr;

    HostTraits traits;

    // Its reference: what it does, its ports, and each of its fields in the
    // order of `fields` (a test holds the two together).
    const char *summary = "";
    const char *ports = "";
    std::vector<HostFieldDoc> field_docs = {};
};

// Every kind, in the order the message of an unknown kind lists them.
const std::vector<HostKindDescription> &host_kinds();
// The kind of that name; null when there is none.
const HostKindDescription *find_host_kind(const std::string &name);
// "clock, constant, ...": for the message of an unknown kind.
std::string host_kind_names();

// The traits of a block's kind; a block of the library has none.
const HostTraits &host_traits(const BlockDefinition &b);

// A probe's rows, kept for the analyses that read it: its date, then its
// inputs' entries, row after row; null for another block or a probe no
// analysis reads.
const std::vector<double> *probe_record(const RuntimeBlock &b);

// A block's settings as its kind's own type.
template <class Settings>
const Settings &settings_of(const BlockDefinition &b) {
    return static_cast<const Settings &>(*b.host_settings);
}

}  // namespace vexil::sim

#endif
