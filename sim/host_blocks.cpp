// The simulator's own blocks, one kind a section: its settings, how its
// fields are read, its jobs (4 start, 1 and 6 outputs, 2 state update, 5
// end) and its entry; the table at the end lists the entries.  A new kind
// is a new section and its line in the table (host_kinds.h says what an
// entry holds).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <vexil_common/output_file.h>

#include "analyses.h"
#include "host_kinds.h"
#include "runtime.h"

namespace vexil::sim {
namespace {

template <class State>
State &state_of(RuntimeBlock &b) {
    return static_cast<State &>(*b.host_state);
}

// One value for every entry of a port, or one per entry.
double entry_of(const std::vector<double> &v, std::size_t i) { return v.size() == 1 ? v[0] : v[i]; }

// Settings of the kinds that keep one list of numbers (a constant's value,
// a gain's factors, a sum's signs, a delay's first output).
struct ListSettings : HostSettings {
    std::vector<double> values;
};

// ---- clock: one event output, at start + k·period -----------------------

struct ClockSettings : HostSettings {
    double period = 0.0, start = 0.0;
    bool merged = true;
};

struct ClockState : HostState {
    long ticks = 0;
};

void parse_clock(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<ClockSettings>();
    s->period = f.required_number("period");
    if (!(s->period > 0.0)) f.fail("period", "the period must be positive");
    s->start = f.number("start", 0.0);
    if (s->start < 0.0) f.fail("start", "the simulation starts at 0");
    s->merged = f.flag("merged", true);
    b.event_outputs = 1;
    // A clock of its own dates its first tick, and each tick the next; the
    // engine dates those of the merged clocks, all together.
    b.firing = {s->merged ? -1.0 : s->start};
    b.feedthrough = false;
    b.host_settings = s;
}

void clock_start(Runtime &, RuntimeBlock &b) { b.host_state = std::make_unique<ClockState>(); }

// Counted from the start rather than added up, so that the ticks do not
// drift: tick k is at start + k·period.
void clock_fired(Runtime &rt, int block, int) {
    RuntimeBlock &b = rt.blocks[block];
    const ClockSettings &s = settings_of<ClockSettings>(b.def);
    const long tick = ++state_of<ClockState>(b).ticks;
    rt.schedule(s.start + static_cast<double>(tick) * s.period, block, 0);
}

std::optional<ClockRate> clock_rate(const BlockDefinition &b) {
    const ClockSettings &s = settings_of<ClockSettings>(b);
    if (!s.merged) return std::nullopt;
    return ClockRate{s.period, s.start};
}

const HostKindDescription kClock{
    .name = "clock", .fields = {"period", "start", "merged"}, .parse = parse_clock,
    .start = clock_start, .fired = clock_fired, .sampled_rate = clock_rate, .traits = {},
    .summary = "one event output, at start + k·period; the merged clocks of a diagram are one event source",
    .ports = "no inputs, no outputs; one event output",
    .field_docs = {
        {"period", "", "the time between two events (> 0)"},
        {"start", "0", "the date of the first event"},
        {"merged", "true",
         "true: one of the diagram's merged clocks, which are one event source, as Scicos compiles its sampled "
         "clocks (SampleCLK): at a date where several tick, one activation reaches the blocks of them all, each "
         "with the bits of all its inputs that tick; their dates are Scicos' too: for a period a/b, start + "
         "(k·a)/b (one period and start among them) or a whole number of 1/L, L the least common denominator "
         "(several), where every period and start is a ratio of whole numbers, otherwise start + k·period. "
         "false: a clock of its own, as Scicos' event-delay clock (CLOCK_c): each tick, at start + k·period, "
         "is an activation of its own, apart from any other clock's at that date"}}};

// ---- constant: one output, the list -------------------------------------

void parse_constant(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<ListSettings>();
    s->values = f.required_list("value");
    if (s->values.empty()) f.fail("value", "needs at least one value");
    b.out_sizes = {static_cast<int>(s->values.size())};
    b.feedthrough = false;
    b.host_settings = s;
}

void constant_outputs(RuntimeBlock &b, double) {
    const std::vector<double> &v = settings_of<ListSettings>(b.def).values;
    std::copy(v.begin(), v.end(), b.out[0].begin());
}

const HostKindDescription kConstant{
    .name = "constant", .fields = {"value"}, .parse = parse_constant,
    .outputs = constant_outputs, .traits = {.shows_outputs_at_start = true},
    .summary = "shows its value at every job",
    .ports = "one output of the value's length",
    .field_docs = {
        {"value", "", "the output: a number or a list"}}};

// ---- gain: y = k·u, one factor or one per entry -------------------------

void parse_gain(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<ListSettings>();
    s->values = f.required_list("gain");
    if (s->values.empty()) f.fail("gain", "needs at least one factor");
    const int size = f.size_from_list("gain", s->values, f.size());
    b.in_sizes = {size};
    b.out_sizes = {size};
    b.host_settings = s;
}

void gain_outputs(RuntimeBlock &b, double) {
    const double *u = b.inptr[0];
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    const std::vector<double> &k = settings_of<ListSettings>(b.def).values;
    if (k.size() == 1) {
        const double g = k[0];
        for (std::size_t i = 0; i < n; ++i) y[i] = g * u[i];
    } else {
        for (std::size_t i = 0; i < n; ++i) y[i] = k[i] * u[i];
    }
}

const HostKindDescription kGain{
    .name = "gain", .fields = {"gain", "size"}, .parse = parse_gain, .outputs = gain_outputs, .traits = {},
    .summary = "y = k·u",
    .ports = "one input, one output of its size",
    .field_docs = {
        {"gain", "", "one factor, or one per entry"},
        {"size", "from the link", "the size of the ports"}}};

// ---- sum: y = Σ sᵢ·uᵢ, one input a sign ----------------------------------

void parse_sum(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<ListSettings>();
    s->values = f.list("signs", {1.0, 1.0});
    if (s->values.empty()) f.fail("signs", "needs at least one input");
    const int size = f.size();
    b.in_sizes.assign(s->values.size(), size);
    b.out_sizes = {size};
    b.host_settings = s;
}

void sum_outputs(RuntimeBlock &b, double) {
    const std::vector<double> &signs = settings_of<ListSettings>(b.def).values;
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    std::fill(y, y + n, 0.0);
    for (std::size_t p = 0; p < b.inptr.size(); ++p) {
        const double s = signs[p];
        const double *u = b.inptr[p];
        for (std::size_t i = 0; i < n; ++i) y[i] += s * u[i];
    }
}

const HostKindDescription kSum{
    .name = "sum", .fields = {"signs", "size"}, .parse = parse_sum, .outputs = sum_outputs, .traits = {},
    .summary = "y = Σ sᵢ·uᵢ",
    .ports = "one input per sign, one output, all of one size",
    .field_docs = {
        {"signs", "[1, 1]", "the sign (factor) of each input"},
        {"size", "from the links", "the size of the ports"}}};

// ---- product: y = Π uᵢ, entry by entry ------------------------------------

void parse_product(const HostFields &f, BlockDefinition &b) {
    const int inputs = f.count("inputs", 2);
    if (inputs < 1 || inputs > 64) f.fail("inputs", "1 to 64 inputs");
    const int size = f.size();
    b.in_sizes.assign(inputs, size);
    b.out_sizes = {size};
}

void product_outputs(RuntimeBlock &b, double) {
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    std::copy(b.inptr[0], b.inptr[0] + n, y);
    for (std::size_t p = 1; p < b.inptr.size(); ++p) {
        const double *u = b.inptr[p];
        for (std::size_t i = 0; i < n; ++i) y[i] *= u[i];
    }
}

const HostKindDescription kProduct{
    .name = "product", .fields = {"inputs", "size"}, .parse = parse_product, .outputs = product_outputs,
    .traits = {},
    .summary = "y = Π uᵢ, entry by entry",
    .ports = "the inputs, one output, all of one size",
    .field_docs = {
        {"inputs", "2", "the number of inputs"},
        {"size", "from the links", "the size of the ports"}}};

// ---- delay: shows the value stored at the previous update, the one-step
// delay that lets a loop close without an algebraic loop --------------------

struct DelayState : HostState {
    std::vector<double> held;  // shown until the next update
};

void parse_delay(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<ListSettings>();
    s->values = f.list("initial", {0.0});
    if (s->values.empty()) f.fail("initial", "needs at least one value");
    int size = f.size();
    b.event_inputs = f.event_inputs();
    size = f.size_from_list("initial", s->values, size);
    b.in_sizes = {size};
    b.out_sizes = {size};
    b.feedthrough = false;
    b.host_settings = s;
}

void delay_start(Runtime &, RuntimeBlock &b) {
    auto state = std::make_unique<DelayState>();
    const std::vector<double> &initial = settings_of<ListSettings>(b.def).values;
    if (initial.size() == 1) state->held.assign(b.out[0].size(), initial[0]);
    else state->held = initial;
    b.host_state = std::move(state);
}

void delay_outputs(RuntimeBlock &b, double) {
    const std::vector<double> &held = state_of<DelayState>(b).held;
    std::copy(held.begin(), held.end(), b.out[0].begin());
}

void delay_update(Runtime &, RuntimeBlock &b, double) {
    std::vector<double> &held = state_of<DelayState>(b).held;
    std::copy(b.inptr[0], b.inptr[0] + held.size(), held.begin());
}

// A unit delay's state is the value it holds (none before it started).
std::vector<double> delay_reported_state(const RuntimeBlock &b) {
    return b.host_state ? static_cast<const DelayState &>(*b.host_state).held : std::vector<double>{};
}

const HostKindDescription kDelay{
    .name = "delay", .fields = {"initial", "size", "event_inputs"}, .parse = parse_delay,
    .start = delay_start, .outputs = delay_outputs, .update = delay_update,
    .reported_state = delay_reported_state,
    .traits = {.shows_outputs_at_start = true, .needs_clock_when_continuous = true},
    .summary = "unit delay: shows the value stored at the previous activation, stores its input at job 2; not feedthrough",
    .ports = "one input, one output of its size; an optional event input",
    .field_docs = {
        {"initial", "0", "the value shown before the first store (one, or one per entry)"},
        {"size", "from the link", "the size of the ports"},
        {"event_inputs", "0", "1: activated by its event input"}}};

// ---- probe: writes "time,<block>.<port>[k],..." rows to a CSV file --------

struct ProbeSettings : HostSettings {
    std::string file;
    double start = 0.0;  // first time written
    long every = 1;      // one row every that many activations
};

struct ProbeState : HostState {
    vexil::OutputFile file;  // renamed into place at the end: whole or absent
    long seen = 0;           // activations from its start on
    // The rows, kept in memory as well when an analysis reads them.
    bool keeps = false;
    std::vector<double> rows;
};

// A name relative to the output folder that cannot climb out of it.
bool inside_output_folder(const std::string &file) {
    const std::filesystem::path name(file);
    if (name.is_absolute() || name.has_root_name() || name.has_root_directory()) return false;
    for (const auto &part : name)
        if (part == "..") return false;
    return name.has_filename() && name.filename() != ".";
}

void parse_probe(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<ProbeSettings>();
    s->file = f.text("file");
    if (s->file.empty()) f.fail("file", "needs a file name");
    if (!inside_output_folder(s->file))
        f.fail("file", "a probe's file stays inside the output folder (--out): a relative file name without '..'");
    s->start = f.number("start", 0.0);
    s->every = f.count("every", 1);
    if (s->every < 1) f.fail("every", "at least 1 (every activation)");
    const int inputs = f.count("inputs", 1);
    if (inputs > 64) f.fail("inputs", "0 to 64 inputs");
    const int size = f.size();
    b.event_inputs = f.event_inputs();
    // With no input it records the dates of its events only.
    if (inputs == 0 && b.event_inputs == 0)
        f.fail("inputs", "a probe without inputs records event dates: it needs \"event_inputs\": 1");
    b.in_sizes.assign(inputs, size);
    b.host_settings = s;
}

// The file goes into the output folder, with the run's suffix (a sweep's
// value, a replica) before its extension.
std::filesystem::path probe_path(const Runtime &rt, const std::string &file) {
    namespace fs = std::filesystem;
    fs::path name(file);
    fs::path path = fs::path(rt.options.output_directory) /
                    (name.stem().string() + rt.options.probe_suffix + name.extension().string());
    if (name.has_parent_path())
        path = fs::path(rt.options.output_directory) / name.parent_path() / path.filename();
    return path;
}

void probe_failed(Runtime &rt, const RuntimeBlock &b, const vexil::OutputFile &file) {
    rt.fail("probe '" + b.def.name + "': " + file.error());
}

void probe_start(Runtime &rt, RuntimeBlock &b) {
    auto owned = std::make_unique<ProbeState>();
    ProbeState &state = *owned;
    b.host_state = std::move(owned);
    const int index = static_cast<int>(&b - rt.blocks.data());
    state.keeps = std::any_of(rt.diagram.analyses.begin(), rt.diagram.analyses.end(),
                              [&](const AnalysisDefinition &a) { return a.probe == index; });
    const std::filesystem::path path = probe_path(rt, settings_of<ProbeSettings>(b.def).file);
    if (path.has_parent_path()) {
        if (const std::string error = vexil::prepare_output_folder(path.parent_path().string()); !error.empty()) {
            rt.fail("probe '" + b.def.name + "': " + error);
            return;
        }
    }
    if (!state.file.open(path.string())) return probe_failed(rt, b, state.file);
    // Columns "time", then "block.port[k]" for each input: the name of
    // what drives it, so that a reader knows which signal it sees.
    std::string header = "time";
    for (std::size_t p = 0; p < b.insz.size(); ++p)
        for (int i = 0; i < b.insz[p]; ++i) header += "," + b.input_sources[p] + "[" + std::to_string(i) + "]";
    header += '\n';
    if (!state.file.write(header)) return probe_failed(rt, b, state.file);
    rt.summary.probe_files.push_back(path.string());
}

void probe_update(Runtime &rt, RuntimeBlock &b, double t) {
    const ProbeSettings &s = settings_of<ProbeSettings>(b.def);
    ProbeState &state = state_of<ProbeState>(b);
    if (!state.file.ok() || t < s.start) return;
    if (state.seen++ % s.every != 0) return;
    // The time as the shortest decimal that reads back as the same double
    // (100.01, not 100.01000000000001); the inputs in full.
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, t);
    bool ok = state.file.write(text, static_cast<std::size_t>(end.ptr - text));
    for (std::size_t p = 0; p < b.insz.size() && ok; ++p) {
        const double *u = b.inptr[p];
        for (int i = 0; i < b.insz[p] && ok; ++i) {
            const int n = std::snprintf(text, sizeof text, ",%.17g", u[i]);
            ok = state.file.write(text, static_cast<std::size_t>(n));
        }
    }
    if (ok) ok = state.file.write("\n", 1);
    if (!ok) probe_failed(rt, b, state.file);
    if (state.keeps) {
        state.rows.push_back(t);
        for (std::size_t p = 0; p < b.insz.size(); ++p) state.rows.insert(state.rows.end(), b.inptr[p], b.inptr[p] + b.insz[p]);
    }
}

void probe_end(Runtime &rt, RuntimeBlock &b) {
    ProbeState &state = state_of<ProbeState>(b);
    if (!state.file.ok()) return;
    if (!state.file.commit()) probe_failed(rt, b, state.file);
}

const HostKindDescription kProbe{
    .name = "probe", .fields = {"file", "inputs", "size", "start", "every", "event_inputs"},
    .parse = parse_probe, .start = probe_start, .update = probe_update, .end = probe_end,
    .traits = {.needs_clock_when_continuous = true, .inputs_sized_apart = true},
    .summary = "writes time,<block>.<port>[k],… rows at every every-th activation from start on; the time as the shortest decimal that reads back",
    .ports = "the inputs it records; an optional event input",
    .field_docs = {
        {"file", "", "the CSV file it writes"},
        {"inputs", "1", "the number of inputs (0 with an event input: event dates only)"},
        {"size", "from the links", "the size of the inputs"},
        {"start", "0", "the date from which it records"},
        {"every", "1", "it records every every-th activation"},
        {"event_inputs", "0", "1: activated by its event input"}}};

}  // namespace

const std::vector<double> *probe_record(const RuntimeBlock &b) {
    if (!b.host_state || !b.def.host || b.def.host->update != kProbe.update) return nullptr;
    const ProbeState &state = static_cast<const ProbeState &>(*b.host_state);
    return state.keeps ? &state.rows : nullptr;
}

namespace {

// ---- saturation: y = min(max(u, lower), upper) ----------------------------

struct SaturationSettings : HostSettings {
    std::vector<double> lower, upper;  // one bound, or one per entry
};

void parse_saturation(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<SaturationSettings>();
    s->lower = f.list("lower", {-1.0});
    s->upper = f.list("upper", {1.0});
    if (s->lower.empty()) f.fail("lower", "needs at least one bound");
    if (s->upper.empty()) f.fail("upper", "needs at least one bound");
    int size = f.size_from_list("lower", s->lower, f.size());
    size = f.size_from_list("upper", s->upper, size);
    for (std::size_t k = 0; k < std::max(s->lower.size(), s->upper.size()); ++k)
        if (entry_of(s->lower, k) > entry_of(s->upper, k))
            f.fail("lower", "a lower bound above its upper bound");
    b.in_sizes = {size};
    b.out_sizes = {size};
    b.host_settings = s;
}

void saturation_outputs(RuntimeBlock &b, double) {
    const SaturationSettings &s = settings_of<SaturationSettings>(b.def);
    const double *u = b.inptr[0];
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::min(std::max(u[i], entry_of(s.lower, i)), entry_of(s.upper, i));
}

const HostKindDescription kSaturation{
    .name = "saturation", .fields = {"lower", "upper", "size"}, .parse = parse_saturation,
    .outputs = saturation_outputs, .traits = {},
    .summary = "y = min(max(u, lower), upper)",
    .ports = "one input, one output of its size",
    .field_docs = {
        {"lower", "-1", "the lower bound (one, or one per entry)"},
        {"upper", "1", "the upper bound (one, or one per entry)"},
        {"size", "from the link", "the size of the ports"}}};

// ---- rounding: y = the nearest level, or offset + step·round((u − offset)/step)

struct RoundingSettings : HostSettings {
    std::vector<double> levels;  // sorted; used when step is 0
    double step = 1.0, offset = 0.0;
};

void parse_rounding(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<RoundingSettings>();
    if (f.has("levels") && (f.has("step") || f.has("offset")))
        f.fail("levels", "either a list of levels or a step (and offset), not both");
    if (f.has("levels")) {
        s->levels = f.list("levels", {});
        if (s->levels.empty()) f.fail("levels", "needs at least one level");
        std::sort(s->levels.begin(), s->levels.end());
        s->step = 0.0;
    }
    if (f.has("step")) {
        s->step = f.number("step", 1.0);
        if (!(s->step > 0.0)) f.fail("step", "the step between levels must be positive");
    }
    s->offset = f.number("offset", 0.0);
    const int size = f.size();
    b.in_sizes = {size};
    b.out_sizes = {size};
    b.host_settings = s;
}

// The nearest level; between two, the upper one (as rounding half up).
double nearest_level(const std::vector<double> &levels, double u) {
    const auto above = std::lower_bound(levels.begin(), levels.end(), u);
    if (above == levels.begin()) return levels.front();
    if (above == levels.end()) return levels.back();
    const double hi = *above, lo = *(above - 1);
    return u - lo < hi - u ? lo : hi;
}

void rounding_outputs(RuntimeBlock &b, double) {
    const RoundingSettings &s = settings_of<RoundingSettings>(b.def);
    const double *u = b.inptr[0];
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    if (s.step == 0.0) {
        for (std::size_t i = 0; i < n; ++i) y[i] = nearest_level(s.levels, u[i]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        y[i] = s.offset + s.step * std::floor((u[i] - s.offset) / s.step + 0.5);
}

const HostKindDescription kRounding{
    .name = "rounding", .fields = {"levels", "step", "offset", "size"}, .parse = parse_rounding,
    .outputs = rounding_outputs, .traits = {},
    .summary = "y = the nearest level (between two, the upper one); with a step, offset + step·round((u − offset)/step): a decision in front of demodqam",
    .ports = "one input, one output of its size",
    .field_docs = {
        {"levels", "", "the levels, a list (instead of step and offset)"},
        {"step", "1", "the distance between two levels"},
        {"offset", "0", "a level"},
        {"size", "from the link", "the size of the ports"}}};

// ---- step: shows `before` until its time, then `after` --------------------

struct StepSettings : HostSettings {
    double time = 0.0;
    std::vector<double> before, after;  // one value, or one per entry
};

void parse_step(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<StepSettings>();
    s->time = f.number("time", 0.0);
    s->before = f.list("before", {0.0});
    s->after = f.list("after", {1.0});
    if (s->before.empty() || s->after.empty()) f.fail("after", "needs at least one value");
    if (s->before.size() != s->after.size() && s->before.size() != 1 && s->after.size() != 1)
        f.fail("after", "as many values as 'before', or one");
    b.out_sizes = {static_cast<int>(std::max(s->before.size(), s->after.size()))};
    // Its own event at the step's time makes the change happen then,
    // not at the next activation; others may take it from event output 1.
    b.event_outputs = 1;
    b.firing = {s->time >= 0.0 ? s->time : -1.0};
    b.feedthrough = false;
    b.host_settings = s;
}

void step_outputs(RuntimeBlock &b, double t) {
    const StepSettings &s = settings_of<StepSettings>(b.def);
    const std::vector<double> &v = t >= s.time ? s.after : s.before;
    double *y = b.out[0].data();
    for (std::size_t i = 0; i < b.out[0].size(); ++i) y[i] = entry_of(v, i);
}

const HostKindDescription kStep{
    .name = "step", .fields = {"time", "before", "after"}, .parse = parse_step, .outputs = step_outputs,
    .traits = {.time_source = true, .shows_outputs_at_start = true},
    .summary = "shows before until time, then after; its event output fires at time",
    .ports = "no inputs, one output; one event output",
    .field_docs = {
        {"time", "0", "the date of the step"},
        {"before", "0", "the output before it (a number or a list)"},
        {"after", "1", "the output from it on (a number or a list)"}}};

// ---- ramp: y = initial + slope·max(0, t − start) --------------------------

struct RampSettings : HostSettings {
    double slope = 1.0, start = 0.0;
    std::vector<double> initial;
};

void parse_ramp(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<RampSettings>();
    s->slope = f.number("slope", 1.0);
    s->start = f.number("start", 0.0);
    s->initial = f.list("initial", {0.0});
    if (s->initial.empty()) f.fail("initial", "needs at least one value");
    b.out_sizes = {static_cast<int>(s->initial.size())};
    b.feedthrough = false;
    b.host_settings = s;
}

void ramp_outputs(RuntimeBlock &b, double t) {
    const RampSettings &s = settings_of<RampSettings>(b.def);
    const double rise = s.slope * std::max(0.0, t - s.start);
    double *y = b.out[0].data();
    for (std::size_t i = 0; i < b.out[0].size(); ++i) y[i] = s.initial[i] + rise;
}

const HostKindDescription kRamp{
    .name = "ramp", .fields = {"slope", "start", "initial"}, .parse = parse_ramp, .outputs = ramp_outputs,
    .traits = {.time_source = true, .shows_outputs_at_start = true},
    .summary = "y = initial + slope·max(0, t − start)",
    .ports = "no inputs, one output",
    .field_docs = {
        {"slope", "1", "the rise per unit of time"},
        {"start", "0", "the date the ramp starts"},
        {"initial", "0", "the output until then (a number or a list)"}}};

// ---- vector_sum: y = Σ u[i], one value ------------------------------------

void parse_vector_sum(const HostFields &f, BlockDefinition &b) {
    b.in_sizes = {f.size()};
    b.out_sizes = {1};
}

void vector_sum_outputs(RuntimeBlock &b, double) {
    const double *u = b.inptr[0];
    double sum = 0.0;
    for (int i = 0; i < b.insz[0]; ++i) sum += u[i];
    b.out[0][0] = sum;
}

const HostKindDescription kVectorSum{
    .name = "vector_sum", .fields = {"size"}, .parse = parse_vector_sum, .outputs = vector_sum_outputs,
    .traits = {},
    .summary = "y = Σ u[i], one value",
    .ports = "one input, one output of one value",
    .field_docs = {
        {"size", "from the link", "the size of the input"}}};

// ---- slice and select: y = some entries of u, by position ----------------

// The input's entries an output shows, counted from 0.
struct PickSettings : HostSettings {
    std::vector<int> entries;
};

void parse_slice(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<PickSettings>();
    const int from = f.count("from", 1), count = f.count("count", 1);
    if (from < 1) f.fail("from", "entries are counted from 1");
    if (count < 1) f.fail("count", "at least one entry");
    for (int k = 0; k < count; ++k) s->entries.push_back(from - 1 + k);
    b.in_sizes = {f.size()};
    b.out_sizes = {count};
    b.host_settings = s;
}

void parse_select(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<PickSettings>();
    for (double e : f.required_list("entries")) {
        if (e != std::floor(e) || e < 1 || e > kMaxLength) f.fail("entries", "entries are whole numbers from 1");
        s->entries.push_back(static_cast<int>(e) - 1);
    }
    if (s->entries.empty()) f.fail("entries", "at least one entry");
    b.in_sizes = {f.size()};
    b.out_sizes = {static_cast<int>(s->entries.size())};
    b.host_settings = s;
}

// The input's size is known once the links are: an entry beyond it stops
// the run before anything is read.
void pick_start(Runtime &rt, RuntimeBlock &b) {
    for (int e : settings_of<PickSettings>(b.def).entries)
        if (e >= b.insz[0]) {
            rt.fail("block '" + b.def.name + "': entry " + std::to_string(e + 1) + " of an input of " +
                    std::to_string(b.insz[0]));
            return;
        }
}

void pick_outputs(RuntimeBlock &b, double) {
    const std::vector<int> &entries = settings_of<PickSettings>(b.def).entries;
    for (std::size_t k = 0; k < entries.size(); ++k) b.out[0][k] = b.inptr[0][entries[k]];
}

const HostKindDescription kSlice{
    .name = "slice", .fields = {"from", "count", "size"}, .parse = parse_slice, .start = pick_start,
    .outputs = pick_outputs, .traits = {},
    .summary = "y = u[from … from + count − 1], counted from 1",
    .ports = "one input, one output of count values",
    .field_docs = {
        {"from", "1", "the first entry taken, counted from 1"},
        {"count", "1", "the number of entries taken"},
        {"size", "from the link", "the size of the input"}}};

const HostKindDescription kSelect{
    .name = "select", .fields = {"entries", "size"}, .parse = parse_select, .start = pick_start,
    .outputs = pick_outputs, .traits = {},
    .summary = "y[k] = u[entries[k]]",
    .ports = "one input, one output of one value per entry",
    .field_docs = {
        {"entries", "", "the entries taken, a list counted from 1"},
        {"size", "from the link", "the size of the input"}}};

// ---- symbol_errors: counts symbols that differ, and their bits -------------

struct SymbolErrorSettings : HostSettings {
    int bits = 1;
};

struct SymbolErrorState : HostState {
    double symbol_errors = 0, bit_errors = 0, symbols = 0;
};

void parse_symbol_errors(const HostFields &f, BlockDefinition &b) {
    auto s = std::make_shared<SymbolErrorSettings>();
    s->bits = f.count("bits", 1);
    if (s->bits < 1 || s->bits > 31) f.fail("bits", "1 to 31 bits a symbol");
    const int size = f.size();
    b.event_inputs = f.event_inputs();
    b.in_sizes = {size, size};
    b.out_sizes = {3};
    b.feedthrough = false;
    b.host_settings = s;
}

void symbol_errors_start(Runtime &, RuntimeBlock &b) {
    b.host_state = std::make_unique<SymbolErrorState>();
    std::fill(b.out[0].begin(), b.out[0].end(), 0.0);
}

// Counted at each activation (job 2) and shown at once: [symbol errors,
// bit errors, symbols], so that the final outputs hold every activation's.
void symbol_errors_update(Runtime &, RuntimeBlock &b, double) {
    SymbolErrorState &state = state_of<SymbolErrorState>(b);
    const int bits = settings_of<SymbolErrorSettings>(b.def).bits;
    const vexil::analyses::SymbolErrors e = vexil::analyses::symbol_errors(
        b.inptr[0], b.inptr[1], static_cast<std::size_t>(b.insz[0]), bits);
    state.symbol_errors += static_cast<double>(e.symbol_errors);
    state.bit_errors += static_cast<double>(e.bit_errors);
    state.symbols += static_cast<double>(e.symbols);
    b.out[0][0] = state.symbol_errors, b.out[0][1] = state.bit_errors, b.out[0][2] = state.symbols;
}

std::vector<double> symbol_errors_reported(const RuntimeBlock &b) {
    if (!b.host_state) return {};
    const auto &state = static_cast<const SymbolErrorState &>(*b.host_state);
    return {state.symbol_errors, state.bit_errors, state.symbols};
}

const HostKindDescription kSymbolErrors{
    .name = "symbol_errors", .fields = {"bits", "size", "event_inputs"}, .parse = parse_symbol_errors,
    .start = symbol_errors_start, .update = symbol_errors_update, .reported_state = symbol_errors_reported,
    .traits = {},
    .summary = "at each activation compares input 1 (sent) with input 2 (decided), symbols as integers, and shows the running [symbol errors, bit errors (of the low bits bits), symbols]; not feedthrough",
    .ports = "two inputs of one size, one output of three values; an optional event input",
    .field_docs = {
        {"bits", "1", "the low bits of each symbol compared"},
        {"size", "from the links", "the size of the inputs"},
        {"event_inputs", "0", "1: activated by its event input"}}};

}  // namespace

const std::vector<HostKindDescription> &host_kinds() {
    static const std::vector<HostKindDescription> kinds = {
        kClock, kConstant, kGain, kSum, kProduct, kDelay, kProbe, kSaturation, kRounding, kStep, kRamp,
        kVectorSum, kSlice, kSelect, kSymbolErrors};
    return kinds;
}

}  // namespace vexil::sim
