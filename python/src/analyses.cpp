// The simulator's analyses of recorded signals (spectra, phase noise, eye,
// EVM, symbol errors, histograms, pulse shapes) over NumPy arrays, in the
// submodule vexil.analyses: the same code vexil-sim runs.  Results are
// dicts of arrays and numbers; bad arguments raise ValueError with the
// analysis's reason.
#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include "analyses.h"
#include "arrays.h"
#include "bindings.h"

namespace vexil::python {
namespace {

using namespace py::literals;
namespace an = vexil::analyses;

std::vector<double> values(py::handle x, const char *name) {
    Real a = real_array(x, name);
    return std::vector<double>(a.data(), a.data() + a.shape(0));
}

std::vector<std::complex<double>> complex_values(py::handle x, const char *name) {
    Pair p = pair_input(x, name);
    std::vector<std::complex<double>> z(static_cast<std::size_t>(p.n));
    for (int k = 0; k < p.n; ++k) z[static_cast<std::size_t>(k)] = {p.i.data()[k], p.q.data()[k]};
    return z;
}

Real array_of(const std::vector<double> &v) {
    Real a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

std::size_t positive_size(py::handle value, const char *name) {
    const int n = integer(value, name);
    if (n < 1) refuse(name, "expected at least 1");
    return static_cast<std::size_t>(n);
}

// std::invalid_argument from an analysis becomes ValueError (pybind11's own
// translation), with the analysis's reason.
template <class F>
auto analysed(F &&f) {
    py::gil_scoped_release free;
    return f();
}

an::WelchOptions welch_options(py::handle window, py::handle segment, double overlap, bool one_sided,
                               double sample_rate, double confidence) {
    an::WelchOptions o;
    o.window = an::window_named(py::str(window));
    o.segment = positive_size(segment, "segment");
    o.overlap = overlap;
    o.one_sided = one_sided;
    o.sample_rate = sample_rate;
    o.confidence = confidence;
    return o;
}

py::dict spectrum_dict(const an::Spectrum &s) {
    return py::dict("frequency"_a = array_of(s.frequency), "density"_a = array_of(s.density),
                    "segments"_a = s.segments, "resolution"_a = s.resolution,
                    "noise_bandwidth"_a = s.noise_bandwidth, "degrees_of_freedom"_a = s.degrees_of_freedom,
                    "lower"_a = s.lower, "upper"_a = s.upper);
}

bool is_complex(py::handle x) {
    if (py::isinstance<py::tuple>(x)) return true;
    py::array a = py::array::ensure(x);
    if (!a) {
        PyErr_Clear();
        return false;
    }
    return a.dtype().kind() == 'c';
}

py::dict psd(py::handle x, double sample_rate, py::handle segment, py::handle window, double overlap,
             bool one_sided, double confidence) {
    const an::WelchOptions o = welch_options(window, segment, overlap, one_sided, sample_rate, confidence);
    if (is_complex(x)) {
        auto z = complex_values(x, "x");
        return spectrum_dict(analysed([&] { return an::welch_psd(z, o); }));
    }
    auto v = values(x, "x");
    return spectrum_dict(analysed([&] { return an::welch_psd(v, o); }));
}

py::dict phase_noise(py::handle phase, double sample_rate, py::handle segment, py::handle window,
                     double overlap, double band_low, double band_high, double carrier, double spur_threshold) {
    an::PhaseRecord record{values(phase, "phase"), sample_rate};
    an::PhaseNoiseOptions o;
    o.welch = welch_options(window, segment, overlap, true, sample_rate, 0.95);
    o.band_low = band_low;
    o.band_high = band_high;
    o.carrier = carrier;
    o.spur_threshold = spur_threshold;
    const an::PhaseNoise p = analysed([&] { return an::phase_noise(record, o); });
    py::list spurs;
    for (const an::Spur &s : p.spurs) spurs.append(py::dict("offset"_a = s.offset, "level"_a = s.level));
    return py::dict("offset"_a = array_of(p.offset), "level"_a = array_of(p.level), "integrated"_a = p.integrated,
                    "rms_phase"_a = p.rms_phase, "jitter"_a = p.jitter, "spurs"_a = spurs,
                    "spectrum"_a = spectrum_dict(p.spectrum));
}

py::tuple phase_record(const an::PhaseRecord &r) { return py::make_tuple(array_of(r.phase), r.sample_rate); }

py::dict eye(py::handle x, py::handle samples_per_symbol, py::handle skip, py::handle threshold) {
    auto v = values(x, "x");
    const std::size_t sps = positive_size(samples_per_symbol, "samples_per_symbol");
    const int skipped = integer(skip, "skip");
    if (skipped < 0) refuse("skip", "expected at least 0");
    double level = threshold.is_none() ? 0.0 : real(threshold, "threshold");
    const an::Eye e = analysed([&] {
        return an::eye_opening(v, sps, static_cast<std::size_t>(skipped), threshold.is_none() ? nullptr : &level);
    });
    return py::dict("samples_per_symbol"_a = e.samples_per_symbol, "height"_a = array_of(e.height),
                    "best"_a = e.best, "opening"_a = e.opening, "width"_a = e.width, "threshold"_a = e.threshold);
}

py::array_t<std::complex<double>> complex_array(const std::vector<std::complex<double>> &z) {
    py::array_t<std::complex<double>> a(static_cast<py::ssize_t>(z.size()));
    std::copy(z.begin(), z.end(), a.mutable_data());
    return a;
}

py::dict evm(py::handle received, py::handle ideal) {
    auto r = complex_values(received, "received");
    auto i = complex_values(ideal, "ideal");
    const an::Evm e = analysed([&] { return an::error_vector_magnitude(r, i); });
    py::array_t<std::int64_t> decided(static_cast<py::ssize_t>(e.decided.size()));
    std::copy(e.decided.begin(), e.decided.end(), decided.mutable_data());
    return py::dict("rms"_a = e.rms, "percent"_a = e.percent, "db"_a = e.db, "peak_percent"_a = e.peak_percent,
                    "symbols"_a = e.symbols, "decided"_a = decided);
}

py::dict symbol_errors(py::handle sent, py::handle decided, py::handle bits) {
    auto s = values(sent, "sent"), d = values(decided, "decided");
    const int b = integer(bits, "bits_per_symbol");
    const an::SymbolErrors e = analysed([&] { return an::symbol_errors(s, d, b); });
    return py::dict("symbols"_a = e.symbols, "symbol_errors"_a = e.symbol_errors, "bit_errors"_a = e.bit_errors,
                    "ser"_a = e.ser, "ber"_a = e.ber);
}

py::dict histogram(py::handle x, py::handle bins, double low, double high) {
    auto v = values(x, "x");
    const std::size_t n = positive_size(bins, "bins");
    const an::Histogram h = analysed([&] { return an::histogram(v, n, low, high); });
    py::array_t<std::int64_t> count(static_cast<py::ssize_t>(h.count.size()));
    std::copy(h.count.begin(), h.count.end(), count.mutable_data());
    return py::dict("low"_a = h.low, "high"_a = h.high, "centre"_a = array_of(h.centre), "count"_a = count,
                    "mean"_a = h.mean, "deviation"_a = h.deviation, "minimum"_a = h.minimum,
                    "maximum"_a = h.maximum);
}

}  // namespace

void add_analyses(py::module_ &m) {
    m.def("psd", &psd,
          "psd(x, sample_rate=1.0, segment=1024, window='hann', overlap=0.5, one_sided=True, confidence=0.95)\n"
          "Welch's power spectral density of a real record, or of a complex one (a complex array or a pair\n"
          "(I, Q); always two-sided): a dict of frequency, density (units^2/Hz), segments, resolution,\n"
          "noise_bandwidth, degrees_of_freedom and the interval factors lower, upper at the confidence.\n"
          "window: 'rectangular', 'hann' or 'blackman-harris'.",
          "x"_a, "sample_rate"_a = 1.0, "segment"_a = 1024, "window"_a = "hann", "overlap"_a = 0.5,
          "one_sided"_a = true, "confidence"_a = 0.95);
    m.def("phase_noise", &phase_noise,
          "phase_noise(phase, sample_rate=1.0, segment=1024, window='hann', overlap=0.5, band_low=0.0,\n"
          "            band_high=0.0, carrier=0.0, spur_threshold=10.0)\n"
          "Single-sideband phase noise L(f) of a phase record (radians; its linear trend taken out): a dict\n"
          "of offset (Hz), level (dBc/Hz), integrated (rad^2 over the band), rms_phase, jitter (s, with a\n"
          "carrier), spurs and the spectrum it came from.",
          "phase"_a, "sample_rate"_a = 1.0, "segment"_a = 1024, "window"_a = "hann", "overlap"_a = 0.5,
          "band_low"_a = 0.0, "band_high"_a = 0.0, "carrier"_a = 0.0, "spur_threshold"_a = 10.0);
    m.def("phase_from_frequency", [](py::handle f, double rate) {
        auto v = values(f, "frequency");
        return phase_record(analysed([&] { return an::phase_from_frequency(v, rate); }));
    }, "phase_from_frequency(frequency, sample_rate) -> (phase, sample_rate)\n"
       "2 pi times the running sum of an instantaneous frequency (Hz) over 1/sample_rate.",
       "frequency"_a, "sample_rate"_a);
    m.def("phase_from_dates", [](py::handle dates) {
        auto v = values(dates, "dates");
        return phase_record(analysed([&] { return an::phase_from_dates(v); }));
    }, "phase_from_dates(dates) -> (phase, sample_rate)\n"
       "Phase error of a train of edge dates against the least-squares line through them, one sample a\n"
       "period.", "dates"_a);
    m.def("eye", &eye,
          "eye(x, samples_per_symbol, skip=0, threshold=None)\n"
          "The eye of a two-level waveform: a dict of height (the opening at each instant of a symbol),\n"
          "best, opening, width (symbols) and threshold (the record's mean unless given).",
          "x"_a, "samples_per_symbol"_a, "skip"_a = 0, "threshold"_a = py::none());
    m.def("psk_points", [](int m, double rotation, bool offset) { return complex_array(an::psk_points(m, rotation, offset)); },
          "psk_points(m, rotation=0.0, offset=True) -> complex128 array\nThe ideal points of M-PSK.",
          "m"_a, "rotation"_a = 0.0, "offset"_a = true);
    m.def("qam_points", [](int m) { return complex_array(an::qam_points(m)); },
          "qam_points(m) -> complex128 array\nThe ideal points of square M-QAM (levels +-1, +-3, ...).", "m"_a);
    m.def("evm", &evm,
          "evm(received, ideal)\nEach received symbol against its nearest ideal point: a dict of rms, percent,\n"
          "db, peak_percent, symbols and decided (the index of each nearest point).",
          "received"_a, "ideal"_a);
    m.def("symbol_errors", &symbol_errors,
          "symbol_errors(sent, decided, bits_per_symbol)\nA dict of symbols, symbol_errors, bit_errors, ser, ber.",
          "sent"_a, "decided"_a, "bits_per_symbol"_a);
    m.def("histogram", &histogram,
          "histogram(x, bins, low=0.0, high=0.0)\nbins equal bins over [low, high] (low == high: the record's\n"
          "range): a dict of centre, count, mean, deviation, minimum, maximum.",
          "x"_a, "bins"_a, "low"_a = 0.0, "high"_a = 0.0);
    m.def("raised_cosine", [](double rolloff, int span, int sps) { return array_of(an::raised_cosine(rolloff, span, sps)); },
          "raised_cosine(rolloff, span, samples_per_symbol) -> float64 array\n"
          "span*sps + 1 taps, centred, 1 at the centre.", "rolloff"_a, "span"_a, "samples_per_symbol"_a);
    m.def("root_raised_cosine", [](double rolloff, int span, int sps) {
        return array_of(an::root_raised_cosine(rolloff, span, sps));
    }, "root_raised_cosine(rolloff, span, samples_per_symbol) -> float64 array\n"
       "span*sps + 1 taps of unit energy: two in cascade make a raised cosine of peak 1.",
       "rolloff"_a, "span"_a, "samples_per_symbol"_a);
}

}  // namespace vexil::python
