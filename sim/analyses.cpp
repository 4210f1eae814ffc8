#include "analyses.h"

#include <fftw3.h>
#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "vexil_common/fft_planner.h"
#include "vexil_common/integers.h"

namespace vexil::analyses {
namespace {

using vexil::kPi;

[[noreturn]] void refuse(const std::string &why) { throw std::invalid_argument(why); }

// ---- FFT plans --------------------------------------------------------------

// FFTW's planner is not reentrant; executing a plan on new arrays is.  Plans
// are made once per length and kept for the process (never destroyed, so no
// thread meets a destroyed plan at exit).
struct Plans {
    std::mutex lock;
    std::map<std::pair<std::size_t, bool>, fftw_plan> plans;  // (length, complex)
};

Plans &plans() {
    static Plans *p = new Plans;
    return *p;
}

fftw_plan plan_for(std::size_t n, bool complex) {
    Plans &p = plans();
    std::lock_guard<std::mutex> guard(p.lock);
    vexil::make_fft_planner_safe();
    auto it = p.plans.find({n, complex});
    if (it != p.plans.end()) return it->second;
    const int len = static_cast<int>(n);
    fftw_complex *out = fftw_alloc_complex(n);
    fftw_plan plan = nullptr;
    if (complex) {
        fftw_complex *in = fftw_alloc_complex(n);
        plan = fftw_plan_dft_1d(len, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_free(in);
    } else {
        double *in = fftw_alloc_real(n);
        plan = fftw_plan_dft_r2c_1d(len, in, out, FFTW_ESTIMATE);
        fftw_free(in);
    }
    fftw_free(out);
    if (plan == nullptr) throw std::bad_alloc();
    p.plans.emplace(std::make_pair(n, complex), plan);
    return plan;
}

struct FftwFree {
    void operator()(void *p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <class T>
FftwBuffer<T> fftw_buffer(std::size_t n) {
    void *p = fftw_malloc(sizeof(T) * std::max<std::size_t>(n, 1));
    if (p == nullptr) throw std::bad_alloc();
    return FftwBuffer<T>(static_cast<T *>(p));
}

// ---- Welch ------------------------------------------------------------------

void check_welch(std::size_t n, const WelchOptions &o) {
    if (o.segment < 2) refuse("a segment needs at least 2 points");
    if (n < o.segment)
        refuse("the record has " + std::to_string(n) + " points, fewer than one segment of " +
               std::to_string(o.segment));
    if (!(o.overlap >= 0.0 && o.overlap < 1.0)) refuse("the overlap is a fraction in [0, 1)");
    if (!(o.sample_rate > 0.0) || !std::isfinite(o.sample_rate)) refuse("the sample rate must be positive");
    if (!(o.confidence > 0.0 && o.confidence < 1.0)) refuse("the confidence is a level in (0, 1)");
}

std::size_t hop_of(const WelchOptions &o) {
    const auto hop = static_cast<std::size_t>(std::llround(static_cast<double>(o.segment) * (1.0 - o.overlap)));
    return std::max<std::size_t>(hop, 1);
}

// Degrees of freedom of K averaged segments that overlap: 2K over one plus
// twice the summed squared correlations of the windows l hops apart.
double degrees_of_freedom(const std::vector<double> &w, std::size_t hop, std::size_t k) {
    const double energy = std::inner_product(w.begin(), w.end(), w.begin(), 0.0);
    double sum = 0.0;
    for (std::size_t l = 1; l < k && l * hop < w.size(); ++l) {
        double c = 0.0;
        for (std::size_t i = 0; i + l * hop < w.size(); ++i) c += w[i] * w[i + l * hop];
        const double rho = c / energy;
        sum += (1.0 - static_cast<double>(l) / static_cast<double>(k)) * rho * rho;
    }
    return 2.0 * static_cast<double>(k) / (1.0 + 2.0 * sum);
}

// Frequencies, noise bandwidth, degrees of freedom and interval of an
// averaged spectrum; `power` holds the summed |X_k|² in FFT order.
Spectrum finish(std::vector<double> power, const std::vector<double> &w, std::size_t segments,
                std::size_t hop, bool one_sided, const WelchOptions &o) {
    const std::size_t n = o.segment;
    const double sum_w = std::accumulate(w.begin(), w.end(), 0.0);
    const double energy = std::inner_product(w.begin(), w.end(), w.begin(), 0.0);
    const double scale = 1.0 / (o.sample_rate * energy * static_cast<double>(segments));
    Spectrum s;
    s.segments = segments;
    s.resolution = o.sample_rate / static_cast<double>(n);
    s.noise_bandwidth = s.resolution * static_cast<double>(n) * energy / (sum_w * sum_w);
    s.degrees_of_freedom = degrees_of_freedom(w, hop, segments);
    const double alpha = 1.0 - o.confidence;
    s.lower = s.degrees_of_freedom / gsl_cdf_chisq_Pinv(1.0 - alpha / 2.0, s.degrees_of_freedom);
    s.upper = s.degrees_of_freedom / gsl_cdf_chisq_Pinv(alpha / 2.0, s.degrees_of_freedom);
    if (one_sided) {
        const std::size_t bins = n / 2 + 1;
        s.frequency.resize(bins);
        s.density.resize(bins);
        for (std::size_t k = 0; k < bins; ++k) {
            const bool unpaired = k == 0 || (n % 2 == 0 && k == n / 2);
            s.frequency[k] = static_cast<double>(k) * s.resolution;
            s.density[k] = power[k] * scale * (unpaired ? 1.0 : 2.0);
        }
    } else {
        // DC in the middle: bin k of the FFT goes to k − n/2 (rounded down).
        const std::size_t half = n / 2;
        s.frequency.resize(n);
        s.density.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = (j + n - half) % n;
            s.frequency[j] = (static_cast<double>(j) - static_cast<double>(half)) * s.resolution;
            s.density[j] = power[k] * scale;
        }
    }
    return s;
}

}  // namespace

Window window_named(const std::string &name) {
    if (name == "rectangular") return Window::rectangular;
    if (name == "hann") return Window::hann;
    if (name == "blackman-harris") return Window::blackman_harris;
    refuse("unknown window '" + name + "' (rectangular, hann, blackman-harris)");
}

std::vector<double> window_values(Window window, std::size_t n) {
    std::vector<double> w(n, 1.0);
    const double step = 2.0 * kPi / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = step * static_cast<double>(i);
        if (window == Window::hann) w[i] = 0.5 - 0.5 * std::cos(a);
        else if (window == Window::blackman_harris)
            w[i] = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    }
    return w;
}

Spectrum welch_psd(const std::vector<double> &x, const WelchOptions &o) {
    check_welch(x.size(), o);
    const std::size_t n = o.segment, hop = hop_of(o), bins = n / 2 + 1;
    const std::vector<double> w = window_values(o.window, n);
    const fftw_plan plan = plan_for(n, false);
    auto in = fftw_buffer<double>(n);
    auto out = fftw_buffer<fftw_complex>(bins);
    std::vector<double> half(bins, 0.0);
    std::size_t segments = 0;
    for (std::size_t start = 0; start + n <= x.size(); start += hop, ++segments) {
        for (std::size_t i = 0; i < n; ++i) in[i] = x[start + i] * w[i];
        fftw_execute_dft_r2c(plan, in.get(), out.get());
        for (std::size_t k = 0; k < bins; ++k) half[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
    if (o.one_sided) return finish(std::move(half), w, segments, hop, true, o);
    // A real record's spectrum is even: the negative frequencies mirror.
    std::vector<double> full(n);
    for (std::size_t k = 0; k < n; ++k) full[k] = half[k < bins ? k : n - k];
    return finish(std::move(full), w, segments, hop, false, o);
}

Spectrum welch_psd(const std::vector<std::complex<double>> &x, const WelchOptions &o) {
    check_welch(x.size(), o);
    const std::size_t n = o.segment, hop = hop_of(o);
    const std::vector<double> w = window_values(o.window, n);
    const fftw_plan plan = plan_for(n, true);
    auto in = fftw_buffer<fftw_complex>(n);
    auto out = fftw_buffer<fftw_complex>(n);
    std::vector<double> power(n, 0.0);
    std::size_t segments = 0;
    for (std::size_t start = 0; start + n <= x.size(); start += hop, ++segments) {
        for (std::size_t i = 0; i < n; ++i) {
            in[i][0] = x[start + i].real() * w[i];
            in[i][1] = x[start + i].imag() * w[i];
        }
        fftw_execute_dft(plan, in.get(), out.get());
        for (std::size_t k = 0; k < n; ++k) power[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
    return finish(std::move(power), w, segments, hop, false, o);
}

double band_power(const Spectrum &s, double f1, double f2) {
    double sum = 0.0;
    for (std::size_t k = 0; k < s.frequency.size(); ++k)
        if (s.frequency[k] >= f1 && s.frequency[k] <= f2) sum += s.density[k];
    return sum * s.resolution;
}

double decibels(double power) { return 10.0 * std::log10(power); }

// ---- phase noise ------------------------------------------------------------

PhaseRecord phase_from_frequency(const std::vector<double> &frequency, double sample_rate) {
    if (!(sample_rate > 0.0)) refuse("the sample rate must be positive");
    PhaseRecord r;
    r.sample_rate = sample_rate;
    r.phase.resize(frequency.size());
    double phase = 0.0;
    for (std::size_t i = 0; i < frequency.size(); ++i) {
        phase += 2.0 * kPi * frequency[i] / sample_rate;
        r.phase[i] = phase;
    }
    return r;
}

PhaseRecord phase_from_dates(const std::vector<double> &dates) {
    if (dates.size() < 3) refuse("a train of edges needs at least 3 dates");
    // The least-squares line t_k = a + k·T: T the mean period, and the
    // phase error what is left over, in radians of that period.
    const double n = static_cast<double>(dates.size());
    const double t0 = dates.front();  // dates relative to the first, for precision
    double sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
    for (std::size_t k = 0; k < dates.size(); ++k) {
        const double kk = static_cast<double>(k), t = dates[k] - t0;
        sk += kk, st += t, skk += kk * kk, skt += kk * t;
    }
    const double period = (n * skt - sk * st) / (n * skk - sk * sk);
    if (!(period > 0.0) || !std::isfinite(period)) refuse("the edge dates must increase");
    const double a = (st - period * sk) / n;
    PhaseRecord r;
    r.sample_rate = 1.0 / period;
    r.phase.resize(dates.size());
    for (std::size_t k = 0; k < dates.size(); ++k)
        r.phase[k] = 2.0 * kPi * (dates[k] - t0 - a - static_cast<double>(k) * period) / period;
    return r;
}

std::vector<Spur> find_spurs(const std::vector<double> &frequency, const std::vector<double> &density,
                             double threshold_db, std::size_t lobe) {
    const std::size_t n = density.size();
    const double ratio = std::pow(10.0, threshold_db / 10.0);
    const double df = n > 1 ? frequency[1] - frequency[0] : 0.0;
    constexpr std::size_t kNeighbourhood = 32;
    std::vector<Spur> spurs;
    std::vector<double> around;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (!(density[k] > density[k - 1] && density[k] >= density[k + 1])) continue;
        around.clear();
        const std::size_t lo = k > kNeighbourhood ? k - kNeighbourhood : 0;
        const std::size_t hi = std::min(n, k + kNeighbourhood + 1);
        for (std::size_t j = lo; j < hi; ++j)
            if (j + lobe < k || j > k + lobe) around.push_back(density[j]);
        if (around.empty()) continue;
        std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
        const double floor = around[around.size() / 2];
        if (!(density[k] > ratio * floor)) continue;
        double power = 0.0;
        for (std::size_t j = k > lobe ? k - lobe : 0; j <= std::min(n - 1, k + lobe); ++j) power += density[j];
        spurs.push_back({frequency[k], decibels(power * df)});
        k += lobe;  // the rest of its lobe is the same spur
    }
    std::sort(spurs.begin(), spurs.end(), [](const Spur &a, const Spur &b) { return a.level > b.level; });
    return spurs;
}

namespace {

// The record less its least-squares line (a frequency offset).
std::vector<double> detrended(const std::vector<double> &y) {
    const double n = static_cast<double>(y.size());
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double t = static_cast<double>(i);
        st += t, sy += y[i], stt += t * t, sty += t * y[i];
    }
    const double den = n * stt - st * st;
    const double slope = den != 0.0 ? (n * sty - st * sy) / den : 0.0;
    const double intercept = (sy - slope * st) / n;
    std::vector<double> r(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) r[i] = y[i] - intercept - slope * static_cast<double>(i);
    return r;
}

std::size_t lobe_of(Window w) {
    return w == Window::rectangular ? 1 : w == Window::hann ? 2 : 4;
}

}  // namespace

PhaseNoise phase_noise(const PhaseRecord &record, const PhaseNoiseOptions &options) {
    WelchOptions o = options.welch;
    o.sample_rate = record.sample_rate;
    o.one_sided = true;
    PhaseNoise pn;
    pn.spectrum = welch_psd(detrended(record.phase), o);
    const Spectrum &s = pn.spectrum;
    const bool whole = options.band_low == 0.0 && options.band_high == 0.0;
    if (!whole && !(options.band_high > options.band_low)) refuse("the band's upper edge must lie above its lower");
    std::vector<double> single;
    for (std::size_t k = 1; k < s.frequency.size(); ++k) {
        pn.offset.push_back(s.frequency[k]);
        single.push_back(s.density[k] / 2.0);
        pn.level.push_back(decibels(single.back()));
        if (whole || (s.frequency[k] >= options.band_low && s.frequency[k] <= options.band_high))
            pn.integrated += s.density[k] * s.resolution;
    }
    pn.rms_phase = std::sqrt(pn.integrated);
    if (options.carrier > 0.0) pn.jitter = pn.rms_phase / (2.0 * kPi * options.carrier);
    pn.spurs = find_spurs(pn.offset, single, options.spur_threshold, lobe_of(o.window));
    return pn;
}

// ---- eye --------------------------------------------------------------------

Eye eye_opening(const std::vector<double> &x, std::size_t sps, std::size_t skip, const double *threshold) {
    if (sps < 1) refuse("at least one sample a symbol");
    const std::size_t first = skip * sps;
    if (x.size() < first + 2 * sps) refuse("the record holds fewer than two symbols after the ones skipped");
    Eye eye;
    eye.samples_per_symbol = sps;
    if (threshold != nullptr) eye.threshold = *threshold;
    else {
        eye.threshold = std::accumulate(x.begin() + static_cast<std::ptrdiff_t>(first), x.end(), 0.0) /
                        static_cast<double>(x.size() - first);
    }
    // The best instant: where the values split widest into the two rails;
    // of instants that split as wide (flat pulse tops), the middle one.
    std::vector<double> split(sps, 0.0);
    for (std::size_t k = 0; k < sps; ++k) {
        double upper = HUGE_VAL, lower = -HUGE_VAL;
        for (std::size_t i = first + k; i < x.size(); i += sps) {
            if (x[i] >= eye.threshold) upper = std::min(upper, x[i]);
            else lower = std::max(lower, x[i]);
        }
        split[k] = std::isfinite(upper) && std::isfinite(lower) ? upper - lower : 0.0;
    }
    const double widest = *std::max_element(split.begin(), split.end());
    auto tied = [&](std::size_t k) { return split[k % sps] >= widest - 1e-12 * std::fabs(widest); };
    std::size_t ties = 0;
    for (std::size_t k = 0; k < sps; ++k) ties += tied(k);
    std::size_t run_start = 0, run_length = ties;  // every instant tied: one run from 0
    if (ties < sps) {
        run_length = 0;
        for (std::size_t k = 0; k < sps; ++k) {
            if (!tied(k) || tied(k + sps - 1)) continue;  // runs start after an instant not tied
            std::size_t n = 0;
            while (tied(k + n)) ++n;
            if (n > run_length) run_start = k, run_length = n;
        }
    }
    eye.best = (run_start + (run_length - 1) / 2) % sps;
    // The rails followed from there: each symbol's trace belongs to the
    // rail of its value at the best instant, and the opening d samples away
    // is the least of the upper rail's values minus the greatest of the
    // lower's (a transition through the threshold closes it).
    eye.height.assign(sps, 0.0);
    const auto half = static_cast<std::ptrdiff_t>(sps / 2);
    for (std::ptrdiff_t d = -half; d < static_cast<std::ptrdiff_t>(sps) - half; ++d) {
        double upper = HUGE_VAL, lower = -HUGE_VAL;
        for (std::size_t at = first + eye.best + sps; at + sps < x.size(); at += sps) {
            const double v = x[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + d)];
            if (x[at] >= eye.threshold) upper = std::min(upper, v);
            else lower = std::max(lower, v);
        }
        const std::size_t k = static_cast<std::size_t>((static_cast<std::ptrdiff_t>(eye.best + sps) + d)) % sps;
        eye.height[k] = std::isfinite(upper) && std::isfinite(lower) ? std::max(upper - lower, 0.0) : 0.0;
    }
    eye.opening = eye.height[eye.best];
    if (!(eye.opening > 0.0)) return eye;
    if (std::all_of(eye.height.begin(), eye.height.end(), [](double h) { return h > 0.0; })) {
        eye.width = 1.0;
        return eye;
    }
    // Walk out from the best instant on both sides (the symbol wraps) to the
    // first closed instant; the edge lies where the height, taken as linear
    // between instants, crosses zero.
    auto h = [&](std::ptrdiff_t j) {
        const auto n = static_cast<std::ptrdiff_t>(sps);
        return eye.height[static_cast<std::size_t>(((j % n) + n) % n)];
    };
    const auto b = static_cast<std::ptrdiff_t>(eye.best);
    std::ptrdiff_t r = b, l = b;
    while (h(r + 1) > 0.0) ++r;
    while (h(l - 1) > 0.0) --l;
    const double right = static_cast<double>(r) + h(r) / (h(r) - h(r + 1));
    const double left = static_cast<double>(l) - h(l) / (h(l) - h(l - 1));
    eye.width = std::min(1.0, (right - left) / static_cast<double>(sps));
    return eye;
}

// ---- constellation ----------------------------------------------------------

std::vector<std::complex<double>> psk_points(int m, double rotation, bool offset) {
    if (m < 2) refuse("a PSK constellation has at least 2 points");
    std::vector<std::complex<double>> p(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
        const double a = (offset ? (2.0 * k + 1.0) * kPi / m : 2.0 * kPi * k / m) + rotation;
        p[static_cast<std::size_t>(k)] = {std::cos(a), std::sin(a)};
    }
    return p;
}

std::vector<std::complex<double>> qam_points(int m) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(m))));
    if (m < 4 || side * side != m) refuse("a square QAM constellation has 4, 16, 64, ... points");
    std::vector<std::complex<double>> p;
    for (int i = 0; i < side; ++i)
        for (int q = 0; q < side; ++q) p.emplace_back(2.0 * i - (side - 1), 2.0 * q - (side - 1));
    return p;
}

Evm error_vector_magnitude(const std::vector<std::complex<double>> &received,
                           const std::vector<std::complex<double>> &ideal) {
    if (ideal.empty()) refuse("no ideal points");
    if (received.empty()) refuse("no symbols");
    double reference = 0.0;
    for (const auto &p : ideal) reference += std::norm(p);
    reference /= static_cast<double>(ideal.size());
    if (!(reference > 0.0)) refuse("the ideal points have no power");
    Evm e;
    e.symbols = received.size();
    e.decided.resize(received.size());
    double error = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < received.size(); ++i) {
        std::size_t best = 0;
        double d = HUGE_VAL;
        for (std::size_t k = 0; k < ideal.size(); ++k) {
            const double dk = std::norm(received[i] - ideal[k]);
            if (dk < d) d = dk, best = k;
        }
        e.decided[i] = best;
        error += d;
        peak = std::max(peak, d);
    }
    e.rms = std::sqrt(error / static_cast<double>(received.size()) / reference);
    e.percent = 100.0 * e.rms;
    e.db = 20.0 * std::log10(e.rms);
    e.peak_percent = 100.0 * std::sqrt(peak / reference);
    return e;
}

// ---- symbol and bit errors -------------------------------------------------

SymbolErrors symbol_errors(const std::vector<double> &sent, const std::vector<double> &decided,
                           int bits_per_symbol) {
    if (sent.size() != decided.size()) refuse("the sent and decided records differ in length");
    return symbol_errors(sent.data(), decided.data(), sent.size(), bits_per_symbol);
}

SymbolErrors symbol_errors(const double *sent, const double *decided, std::size_t n, int bits_per_symbol) {
    if (bits_per_symbol < 1 || bits_per_symbol > 31) refuse("1 to 31 bits a symbol");
    const unsigned mask = (1u << bits_per_symbol) - 1u;
    SymbolErrors r;
    r.symbols = n;
    for (std::size_t i = 0; i < n; ++i) {
        // Truncated toward zero, as integer-valued signals are read; values
        // beyond the integers count as wrong symbols.
        const double a = std::trunc(sent[i]), b = std::trunc(decided[i]);
        if (a == b) continue;
        ++r.symbol_errors;
        const bool representable = std::fabs(a) < 2.0e9 && std::fabs(b) < 2.0e9;
        r.bit_errors += representable ? static_cast<std::size_t>(__builtin_popcount(
                                            (static_cast<unsigned>(static_cast<long long>(a)) ^
                                             static_cast<unsigned>(static_cast<long long>(b))) & mask))
                                      : static_cast<std::size_t>(bits_per_symbol);
    }
    if (r.symbols > 0) {
        r.ser = static_cast<double>(r.symbol_errors) / static_cast<double>(r.symbols);
        r.ber = static_cast<double>(r.bit_errors) / (static_cast<double>(r.symbols) * bits_per_symbol);
    }
    return r;
}

// ---- histogram --------------------------------------------------------------

Histogram histogram(const std::vector<double> &x, std::size_t bins, double low, double high) {
    if (bins < 1) refuse("at least one bin");
    if (x.empty()) refuse("no values");
    Histogram h;
    const auto [mn, mx] = std::minmax_element(x.begin(), x.end());
    h.minimum = *mn, h.maximum = *mx;
    double sum = 0.0;
    for (double v : x) sum += v;
    h.mean = sum / static_cast<double>(x.size());
    double sq = 0.0;
    for (double v : x) sq += (v - h.mean) * (v - h.mean);
    h.deviation = std::sqrt(sq / static_cast<double>(x.size()));
    if (low == high) low = h.minimum, high = h.maximum;
    if (!(high > low)) high = low + 1.0, low -= 0.0;  // one value: a bin of width 1 from it
    if (!std::isfinite(low) || !std::isfinite(high)) refuse("the range of the bins must be finite");
    h.low = low, h.high = high;
    const double width = (high - low) / static_cast<double>(bins);
    h.centre.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) h.centre[k] = low + (static_cast<double>(k) + 0.5) * width;
    h.count.assign(bins, 0);
    for (double v : x) {
        if (!(v >= low && v <= high)) continue;
        auto k = static_cast<std::size_t>((v - low) / width);
        h.count[std::min(k, bins - 1)]++;  // the top edge belongs to the last bin
    }
    return h;
}

// ---- pulse shapes -----------------------------------------------------------

namespace {

void check_pulse(double rolloff, int span, int sps) {
    if (!(rolloff >= 0.0 && rolloff <= 1.0)) refuse("the roll-off lies in [0, 1]");
    if (span < 1 || span > 1000) refuse("a span of 1 to 1000 symbols");
    if (sps < 1 || sps > 1000) refuse("1 to 1000 samples a symbol");
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

}  // namespace

std::vector<double> raised_cosine(double b, int span, int sps) {
    check_pulse(b, span, sps);
    const int taps = span * sps + 1;
    std::vector<double> h(static_cast<std::size_t>(taps));
    for (int i = 0; i < taps; ++i) {
        const double t = static_cast<double>(i - taps / 2) / sps;  // in symbols
        const double d = 1.0 - (2.0 * b * t) * (2.0 * b * t);
        h[static_cast<std::size_t>(i)] =
            std::fabs(d) < 1e-12 ? kPi / 4.0 * sinc(1.0 / (2.0 * b)) : sinc(t) * std::cos(kPi * b * t) / d;
    }
    return h;
}

std::vector<double> root_raised_cosine(double b, int span, int sps) {
    check_pulse(b, span, sps);
    const int taps = span * sps + 1;
    std::vector<double> h(static_cast<std::size_t>(taps));
    for (int i = 0; i < taps; ++i) {
        const double t = static_cast<double>(i - taps / 2) / sps;
        double v;
        if (t == 0.0) v = 1.0 - b + 4.0 * b / kPi;
        else if (b > 0.0 && std::fabs(std::fabs(4.0 * b * t) - 1.0) < 1e-12)
            v = b / std::sqrt(2.0) *
                ((1.0 + 2.0 / kPi) * std::sin(kPi / (4.0 * b)) + (1.0 - 2.0 / kPi) * std::cos(kPi / (4.0 * b)));
        else
            v = (std::sin(kPi * t * (1.0 - b)) + 4.0 * b * t * std::cos(kPi * t * (1.0 + b))) /
                (kPi * t * (1.0 - (4.0 * b * t) * (4.0 * b * t)));
        h[static_cast<std::size_t>(i)] = v;
    }
    const double energy = std::sqrt(std::inner_product(h.begin(), h.end(), h.begin(), 0.0));
    for (double &v : h) v /= energy;
    return h;
}

}  // namespace vexil::analyses
