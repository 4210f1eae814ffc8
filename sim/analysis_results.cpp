#include "analysis_results.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "analyses.h"
#include "host_kinds.h"
#include "vexil_common/integers.h"

namespace vexil::sim {
namespace {

namespace va = vexil::analyses;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using vexil::kPi;

using Record = AnalysisRecord;

// What a kind's computation is handed: its settings, its record and where
// its picture goes (empty: none).
struct Job {
    const AnalysisDefinition &def;
    const Record &record;
    PictureFiles picture;
};

double number_of(const AnalysisDefinition &d, const char *key, double fallback) {
    for (const auto &[k, v] : d.numbers)
        if (k == key) return v;
    return fallback;
}

bool has_number(const AnalysisDefinition &d, const char *key) {
    return std::any_of(d.numbers.begin(), d.numbers.end(), [&](const auto &p) { return p.first == key; });
}

std::string text_of(const AnalysisDefinition &d, const char *key, const std::string &fallback) {
    for (const auto &[k, v] : d.texts)
        if (k == key) return v;
    return fallback;
}

std::size_t whole(double v) { return static_cast<std::size_t>(std::max(0.0, v)); }

// The sample rate written, or else the rate of the record's own dates.
double sample_rate_of(const Job &job) {
    if (has_number(job.def, "sample_rate")) return number_of(job.def, "sample_rate", 1.0);
    const std::vector<double> &t = job.record.time;
    if (t.size() < 2 || !(t.back() > t.front()))
        throw std::invalid_argument("no sample rate given, and the record's dates do not give one");
    return static_cast<double>(t.size() - 1) / (t.back() - t.front());
}

va::WelchOptions welch_of(const Job &job, const char *default_window) {
    va::WelchOptions o;
    o.window = va::window_named(text_of(job.def, "window", default_window));
    o.segment = whole(number_of(job.def, "segment", 1024));
    o.overlap = number_of(job.def, "overlap", 0.5);
    o.confidence = number_of(job.def, "confidence", 0.95);
    return o;
}

std::vector<std::complex<double>> complex_of(const Record &r, std::size_t skip = 0) {
    std::vector<std::complex<double>> z;
    for (std::size_t i = skip; i < r.columns[0].size(); ++i) z.emplace_back(r.columns[0][i], r.columns[1][i]);
    return z;
}

std::string title_of(const Job &job, const std::string &what) {
    return what + " of " + job.def.name;
}

// ---- the kinds --------------------------------------------------------------

std::vector<double> compute_psd(const Job &job) {
    va::WelchOptions o = welch_of(job, "hann");
    o.sample_rate = sample_rate_of(job);
    const bool complex = job.record.columns.size() == 2;
    const std::string sided = text_of(job.def, "sided", complex ? "two" : "one");
    if (sided != "one" && sided != "two") throw std::invalid_argument("sided is \"one\" or \"two\"");
    if (complex && sided == "one") throw std::invalid_argument("a complex record's spectrum is two-sided");
    o.one_sided = sided == "one";
    const va::Spectrum s = complex ? va::welch_psd(complex_of(job.record), o)
                                   : va::welch_psd(job.record.columns[0], o);
    const double power = va::band_power(s, -HUGE_VAL, HUGE_VAL);
    const std::size_t peak =
        static_cast<std::size_t>(std::max_element(s.density.begin(), s.density.end()) - s.density.begin());
    std::vector<double> sorted = s.density;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double band = job.def.band.empty() ? kNaN : va::band_power(s, job.def.band[0], job.def.band[1]);
    // The band's mean density: its power over the bins it holds.
    std::size_t in_band = 0;
    for (double f : s.frequency) in_band += !job.def.band.empty() && f >= job.def.band[0] && f <= job.def.band[1];
    const double band_density = in_band > 0 ? band / (static_cast<double>(in_band) * s.resolution) : kNaN;
    if (!job.picture.empty())
        draw_spectrum(job.picture, s, number_of(job.def, "log_frequency", 0) != 0, title_of(job, "Power spectral density"));
    return {power, va::decibels(power), s.frequency[peak], va::decibels(s.density[peak]),
            va::decibels(sorted[sorted.size() / 2]), band, va::decibels(band), va::decibels(band_density),
            static_cast<double>(s.segments), va::decibels(s.lower), va::decibels(s.upper)};
}

std::vector<double> compute_phase_noise(const Job &job) {
    const std::string kind = text_of(job.def, "record", "phase");
    va::PhaseRecord r;
    if (kind == "dates") r = va::phase_from_dates(job.record.time);
    else if (kind == "phase") r = {job.record.columns[0], sample_rate_of(job)};
    else if (kind == "frequency") r = va::phase_from_frequency(job.record.columns[0], sample_rate_of(job));
    else throw std::invalid_argument("record is \"phase\", \"frequency\" or \"dates\"");
    va::PhaseNoiseOptions o;
    o.welch = welch_of(job, "blackman-harris");
    if (!job.def.band.empty()) o.band_low = job.def.band[0], o.band_high = job.def.band[1];
    o.carrier = number_of(job.def, "carrier", kind == "dates" ? r.sample_rate : 0.0);
    o.spur_threshold = number_of(job.def, "spur_threshold", 10.0);
    const va::PhaseNoise pn = va::phase_noise(r, o);
    double at = kNaN;
    if (has_number(job.def, "at")) {
        // The level of the bin nearest the offset asked for.
        const double f = number_of(job.def, "at", 0.0);
        std::size_t best = 0;
        for (std::size_t k = 1; k < pn.offset.size(); ++k)
            if (std::fabs(pn.offset[k] - f) < std::fabs(pn.offset[best] - f)) best = k;
        if (!pn.level.empty()) at = pn.level[best];
    }
    if (!job.picture.empty()) draw_phase_noise(job.picture, pn, title_of(job, "Phase noise"));
    const bool spur = !pn.spurs.empty();
    return {pn.integrated, pn.rms_phase, pn.rms_phase * 180.0 / kPi,
            o.carrier > 0.0 ? pn.jitter : kNaN, static_cast<double>(pn.spurs.size()),
            spur ? pn.spurs[0].offset : kNaN, spur ? pn.spurs[0].level : kNaN, at, r.sample_rate};
}

std::vector<double> compute_eye(const Job &job) {
    const std::size_t sps = whole(number_of(job.def, "samples_per_symbol", 0));
    const std::size_t skip = whole(number_of(job.def, "skip", 0));
    const double threshold = number_of(job.def, "threshold", 0.0);
    const va::Eye e = va::eye_opening(job.record.columns[0], sps, skip,
                                      has_number(job.def, "threshold") ? &threshold : nullptr);
    if (!job.picture.empty()) draw_eye(job.picture, job.record.columns[0], sps, skip, e, title_of(job, "Eye"));
    return {e.opening, e.width, static_cast<double>(e.best), e.threshold};
}

std::vector<std::complex<double>> ideal_points(const AnalysisDefinition &d) {
    const std::string ideal = text_of(d, "ideal", "psk");
    const int m = static_cast<int>(number_of(d, "points", 4));
    std::vector<std::complex<double>> p;
    if (ideal == "psk") p = va::psk_points(m, number_of(d, "rotation", 0.0), number_of(d, "offset", 1) != 0);
    else if (ideal == "qam") p = va::qam_points(m);
    else throw std::invalid_argument("ideal is \"psk\" or \"qam\"");
    const double scale = number_of(d, "scale", 1.0);
    for (auto &v : p) v *= scale;
    return p;
}

std::vector<double> compute_constellation(const Job &job) {
    const auto ideal = ideal_points(job.def);
    const auto received = complex_of(job.record, whole(number_of(job.def, "skip", 0)));
    const va::Evm e = va::error_vector_magnitude(received, ideal);
    if (!job.picture.empty()) draw_constellation(job.picture, received, ideal, e, title_of(job, "Constellation"));
    return {e.percent, e.db, e.peak_percent, static_cast<double>(e.symbols)};
}

std::vector<double> compute_ser(const Job &job) {
    // Sent symbol i is decided `delay` rows later (the chain's latency).
    const std::size_t skip = whole(number_of(job.def, "skip", 0));
    const std::size_t delay = whole(number_of(job.def, "delay", 0));
    const std::vector<double> &a = job.record.columns[0], &b = job.record.columns[1];
    std::vector<double> sent, decided;
    for (std::size_t i = skip; i + delay < a.size(); ++i) sent.push_back(a[i]), decided.push_back(b[i + delay]);
    const va::SymbolErrors e = va::symbol_errors(sent, decided, static_cast<int>(number_of(job.def, "bits", 1)));
    return {static_cast<double>(e.symbols), static_cast<double>(e.symbol_errors), e.ser,
            static_cast<double>(e.bit_errors), e.ber};
}

std::vector<double> compute_histogram(const Job &job) {
    const double lo = job.def.range.empty() ? 0.0 : job.def.range[0];
    const double hi = job.def.range.empty() ? 0.0 : job.def.range[1];
    const va::Histogram h = va::histogram(job.record.columns[0], whole(number_of(job.def, "bins", 50)), lo, hi);
    if (!job.picture.empty()) draw_histogram(job.picture, h, title_of(job, "Histogram"));
    std::size_t in = 0;
    for (std::size_t c : h.count) in += c;
    return {h.mean, h.deviation, h.minimum, h.maximum, static_cast<double>(in)};
}

std::vector<double> compute_settling(const Job &job) {
    // The time from which the record stays within the tolerance of its
    // settled value: the one given, or the mean of its last tenth.
    const std::vector<double> &v = job.record.columns[0], &t = job.record.time;
    if (v.empty()) throw std::invalid_argument("no values");
    double target = number_of(job.def, "target", 0.0);
    if (!has_number(job.def, "target")) {
        const std::size_t tail = std::max<std::size_t>(v.size() / 10, 1);
        target = std::accumulate(v.end() - static_cast<std::ptrdiff_t>(tail), v.end(), 0.0) / static_cast<double>(tail);
    }
    const double tolerance = number_of(job.def, "tolerance", 0.0);
    std::size_t k = v.size();
    while (k > 0 && std::fabs(v[k - 1] - target) <= tolerance) --k;
    const double time = k == v.size() ? kNaN : (k == 0 ? t.front() : t[k]);
    return {time, target};
}

struct KindSpec {
    const char *name;
    std::vector<const char *> fields;  // its own, besides the common ones
    std::vector<const char *> texts;   // those of its fields that are text
    std::size_t min_columns, max_columns;
    std::vector<AnalysisOutput> outputs;
    std::vector<double> (*compute)(const Job &job);
};

const std::vector<KindSpec> &kinds() {
    static const std::vector<KindSpec> k{
        {"psd",
         {"sample_rate", "window", "segment", "overlap", "sided", "confidence", "band", "log_frequency"},
         {"window", "sided"},
         1, 2,
         {{"power", false}, {"power_db", false}, {"peak_frequency", false}, {"peak_db", false},
          {"floor_db", false}, {"band_power", false}, {"band_power_db", false}, {"band_density_db", false},
          {"segments", true},
          {"lower_db", false}, {"upper_db", false}},
         compute_psd},
        {"phase_noise",
         {"record", "sample_rate", "window", "segment", "overlap", "band", "carrier", "spur_threshold", "at"},
         {"record", "window"},
         0, 1,
         {{"integrated", false}, {"rms_phase", false}, {"rms_phase_deg", false}, {"jitter", false},
          {"spurs", false}, {"spur_offset", false}, {"spur_level", false}, {"level_at", false},
          {"sample_rate", false}},
         compute_phase_noise},
        {"eye", {"samples_per_symbol", "skip", "threshold"}, {}, 1, 1,
         {{"opening", false}, {"width", false}, {"best", false}, {"threshold", false}}, compute_eye},
        {"constellation", {"ideal", "points", "rotation", "offset", "scale", "skip"}, {"ideal"}, 2, 2,
         {{"evm_percent", false}, {"evm_db", false}, {"evm_peak_percent", false}, {"symbols", true}},
         compute_constellation},
        {"ser", {"bits", "skip", "delay"}, {}, 2, 2,
         {{"symbols", true}, {"symbol_errors", true}, {"ser", false}, {"bit_errors", true}, {"ber", false}},
         compute_ser},
        {"settling", {"tolerance", "target"}, {}, 1, 1, {{"time", false}, {"final", false}}, compute_settling},
        {"histogram", {"bins", "range"}, {}, 1, 1,
         {{"mean", false}, {"deviation", false}, {"minimum", false}, {"maximum", false}, {"count", true}},
         compute_histogram},
    };
    return k;
}

const KindSpec *find_kind(const std::string &name) {
    for (const KindSpec &k : kinds())
        if (name == k.name || (name == "evm" && std::string(k.name) == "constellation")) return &k;
    return nullptr;
}

// ---- reading ----------------------------------------------------------------

AnalysisDefinition read_one(const std::string &name, const Json &j, Evaluator &ev, const Diagram &d,
                            const Where &w) {
    if (!is_identifier(name)) w.fail("an analysis name is a letter or _ then letters, digits, _");
    if (d.find_block(name) >= 0) w.fail("a block has this name already");
    if (!j.is_object()) w.fail("expected { \"analysis\": KIND, \"probe\": BLOCK, ... }");
    AnalysisDefinition a;
    a.name = name;
    const auto kind_it = j.find("analysis");
    if (kind_it == j.end() || !kind_it->is_string()) w.sub("analysis").fail("missing: one of " + analysis_kind_names());
    const KindSpec *kind = find_kind(kind_it->get<std::string>());
    if (!kind) w.sub("analysis").fail("unknown analysis '" + kind_it->get<std::string>() + "' (" + analysis_kind_names() + ")");
    a.kind = kind->name;
    std::vector<const char *> allowed{"analysis", "probe", "signal", "input", "from", "picture", "comment"};
    allowed.insert(allowed.end(), kind->fields.begin(), kind->fields.end());
    Evaluator::check_keys(j, allowed, w);

    const auto probe_it = j.find("probe");
    if (probe_it == j.end() || !probe_it->is_string()) w.sub("probe").fail("missing: the probe whose record it reads");
    a.probe = d.find_block(probe_it->get<std::string>());
    if (a.probe < 0) w.sub("probe").fail("no block named '" + probe_it->get<std::string>() + "'");
    const BlockDefinition &probe = d.blocks[static_cast<std::size_t>(a.probe)];
    if (!probe.host || std::string(probe.host->name) != "probe")
        w.sub("probe").fail("'" + probe.name + "' is not a probe");

    if (j.contains("signal") && j.contains("input")) w.fail("either \"signal\" (columns) or \"input\" (ports), not both");
    const char *columns_key = j.contains("input") ? "input" : "signal";
    a.whole_inputs = j.contains("input");
    if (auto s = j.find(columns_key); s != j.end())
        for (int c : ev.int_vector(*s, w.sub(columns_key))) {
            if (c < 1) w.sub(columns_key).fail(a.whole_inputs ? "input ports are counted from 1"
                                                              : "columns are counted from 1 (the first after the time)");
            a.signal.push_back(c - 1);
        }
    else if (kind->min_columns > 0)
        for (std::size_t c = 0; c < kind->min_columns; ++c) a.signal.push_back(static_cast<int>(c));
    if (a.signal.size() < kind->min_columns || a.signal.size() > kind->max_columns)
        w.sub(columns_key).fail(kind->min_columns == kind->max_columns
                                 ? "expected " + std::to_string(kind->min_columns) + " column(s)"
                                 : "expected " + std::to_string(kind->min_columns) + " to " +
                                       std::to_string(kind->max_columns) + " columns");
    if (a.signal.empty() && a.kind == "phase_noise") {
        const auto r = j.find("record");
        if (r == j.end() || *r != "dates") a.signal.push_back(0);  // a phase or frequency column
    }
    if (auto f = j.find("from"); f != j.end()) a.from = ev.number(*f, w.sub("from"));
    if (auto p = j.find("picture"); p != j.end()) {
        if (!p->is_string() || p->get<std::string>().empty()) w.sub("picture").fail("expected a file name");
        a.picture = p->get<std::string>();
    }
    for (const char *key : kind->fields) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        const Where fw = w.sub(key);
        const bool text = std::find_if(kind->texts.begin(), kind->texts.end(), [&](const char *t) {
                              return std::string(t) == key;
                          }) != kind->texts.end();
        if (text) {
            if (!it->is_string()) fw.fail("expected a text");
            a.texts.emplace_back(key, it->get<std::string>());
        } else if (std::string(key) == "band" || std::string(key) == "range") {
            std::vector<double> v = ev.vector(*it, fw);
            if (v.size() != 2 || !(v[1] > v[0])) fw.fail("expected [low, high] with low < high");
            (std::string(key) == "band" ? a.band : a.range) = v;
        } else if (it->is_boolean()) {
            a.numbers.emplace_back(key, it->get<bool>() ? 1.0 : 0.0);
        } else {
            a.numbers.emplace_back(key, ev.number(*it, fw));
        }
    }
    if (a.kind == "settling" && !(number_of(a, "tolerance", 0) > 0))
        w.sub("tolerance").fail("missing: a positive band around the settled value");
    if (a.kind == "eye" && !(number_of(a, "samples_per_symbol", 0) >= 1))
        w.sub("samples_per_symbol").fail("missing: at least 1 sample a symbol");
    return a;
}

}  // namespace

const std::vector<AnalysisOutput> *analysis_outputs(const std::string &kind) {
    const KindSpec *k = find_kind(kind);
    return k ? &k->outputs : nullptr;
}

std::string analysis_kind_names() {
    std::string names;
    for (const KindSpec &k : kinds()) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names + ", evm";
}

void read_analyses(const Json &analyses, Evaluator &ev, Diagram &d) {
    const Where top{d.file, "", "analyses"};
    if (!analyses.is_object()) top.fail("expected an object of named analyses");
    for (auto it = analyses.begin(); it != analyses.end(); ++it)
        d.analyses.push_back(read_one(it.key(), it.value(), ev, d, Where{d.file, "", "analyses." + it.key()}));
}

const AnalysisDefinition *find_analysis(const Diagram &d, const std::string &name) {
    for (const AnalysisDefinition &a : d.analyses)
        if (a.name == name) return &a;
    return nullptr;
}

std::vector<std::pair<std::string, double>> compute_analysis(const AnalysisDefinition &a,
                                                             const AnalysisRecord &record,
                                                             const PictureFiles &picture) {
    const KindSpec &kind = *find_kind(a.kind);
    const Job job{a, record, picture};
    const std::vector<double> values = kind.compute(job);
    std::vector<std::pair<std::string, double>> outputs;
    for (std::size_t k = 0; k < values.size(); ++k) outputs.emplace_back(kind.outputs[k].name, values[k]);
    return outputs;
}

}  // namespace vexil::sim
