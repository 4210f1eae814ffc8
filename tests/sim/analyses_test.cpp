// The analyses against references computed apart from them: a direct DFT,
// the levels of white noise and tones, a known filter's shape, synthetic
// phases of known spectra, constellations with known offsets and eyes of
// known pulses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "analyses.h"
#include "vexil_common/integers.h"

namespace va = vexil::analyses;

namespace {

using vexil::kPi;

std::vector<double> white(std::size_t n, double sigma, unsigned seed) {
    std::mt19937_64 g(seed);
    std::normal_distribution<double> d(0.0, sigma);
    std::vector<double> x(n);
    for (double &v : x) v = d(g);
    return x;
}

double mean_of(const std::vector<double> &v, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t k = from; k < to; ++k) s += v[k];
    return s / static_cast<double>(to - from);
}

// Welch's estimate written out with a direct DFT, as a textbook gives it.
std::vector<double> direct_welch(const std::vector<std::complex<double>> &x, const std::vector<double> &w,
                                 std::size_t hop, double fs) {
    const std::size_t n = w.size();
    double u = 0.0;
    for (double v : w) u += v * v;
    std::vector<double> p(n, 0.0);
    std::size_t segments = 0;
    for (std::size_t s = 0; s + n <= x.size(); s += hop, ++segments)
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> acc = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                acc += x[s + i] * w[i] * std::polar(1.0, -2.0 * kPi * double(k) * double(i) / double(n));
            p[k] += std::norm(acc);
        }
    for (double &v : p) v /= fs * u * double(segments);
    return p;
}

}  // namespace

TEST(Welch, MatchesADirectComputationForEveryWindowAndSide) {
    const std::size_t n = 48;  // neither a power of two nor odd: the folding of an even length
    const auto re = white(200, 1.0, 1), im = white(200, 1.0, 2);
    std::vector<std::complex<double>> cx(re.size()), rx(re.size());
    for (std::size_t i = 0; i < re.size(); ++i) cx[i] = {re[i], im[i]}, rx[i] = {re[i], 0.0};
    for (va::Window w : {va::Window::rectangular, va::Window::hann, va::Window::blackman_harris}) {
        SCOPED_TRACE(static_cast<int>(w));
        va::WelchOptions o;
        o.window = w, o.segment = n, o.overlap = 0.25, o.sample_rate = 8.0;
        const std::size_t hop = 36;
        const auto ref_c = direct_welch(cx, va::window_values(w, n), hop, o.sample_rate);
        const auto ref_r = direct_welch(rx, va::window_values(w, n), hop, o.sample_rate);

        o.one_sided = false;
        const va::Spectrum c = va::welch_psd(cx, o);
        const va::Spectrum r2 = va::welch_psd(re, o);
        ASSERT_EQ(c.density.size(), n);
        EXPECT_EQ(c.segments, 5u);
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = (j + n / 2) % n;  // DC in the middle
            EXPECT_DOUBLE_EQ(c.frequency[j], (double(j) - double(n / 2)) * o.sample_rate / double(n));
            EXPECT_NEAR(c.density[j], ref_c[k], 1e-12 * (1 + ref_c[k]));
            EXPECT_NEAR(r2.density[j], ref_r[k], 1e-12 * (1 + ref_r[k]));
        }
        o.one_sided = true;
        const va::Spectrum r1 = va::welch_psd(re, o);
        ASSERT_EQ(r1.density.size(), n / 2 + 1);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            const double folded = (k == 0 || k == n / 2) ? ref_r[k] : 2.0 * ref_r[k];
            EXPECT_NEAR(r1.density[k], folded, 1e-12 * (1 + folded));
        }
    }
}

TEST(Welch, WhiteNoiseLevelAndItsConfidenceInterval) {
    // Gaussian noise of variance σ² at fs: σ²/fs two-sided, 2σ²/fs one-sided.
    const double sigma = 0.5, fs = 1000.0;
    const auto x = white(1 << 16, sigma, 3);
    for (va::Window w : {va::Window::rectangular, va::Window::hann, va::Window::blackman_harris})
        for (double overlap : {0.0, 0.5, 0.75}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(w)) + " overlap " + std::to_string(overlap));
            va::WelchOptions o;
            o.window = w, o.segment = 1024, o.overlap = overlap, o.sample_rate = fs;
            const va::Spectrum s = va::welch_psd(x, o);
            const double level = 2.0 * sigma * sigma / fs;
            EXPECT_NEAR(mean_of(s.density, 1, s.density.size() - 1) / level, 1.0, 0.02);
            // The true level lies inside the 95 % interval of about 95 % of
            // the bins: the degrees of freedom account for the overlap.
            std::size_t inside = 0, bins = s.density.size() - 2;
            for (std::size_t k = 1; k + 1 < s.density.size(); ++k)
                inside += level >= s.density[k] * s.lower && level <= s.density[k] * s.upper;
            EXPECT_NEAR(double(inside) / double(bins), 0.95, 0.03);
            EXPECT_GT(s.upper, 1.0);
            EXPECT_LT(s.lower, 1.0);
        }
}

TEST(Welch, ATonesPowerOnAndOffABin) {
    struct Case {
        va::Window window;
        double bin;  // the tone's frequency in bins
        double tolerance;
    };
    const Case cases[] = {{va::Window::rectangular, 32.0, 1e-9}, {va::Window::hann, 32.0, 1e-9},
                          {va::Window::hann, 32.5, 0.01},        {va::Window::blackman_harris, 32.37, 0.001}};
    const double fs = 48000.0, amplitude = 3.0;
    const std::size_t segment = 512;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bin);
        const double f0 = c.bin * fs / segment;
        std::vector<double> x(segment * 16);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = amplitude * std::cos(2 * kPi * f0 * double(i) / fs + 0.3);
        va::WelchOptions o;
        o.window = c.window, o.segment = segment, o.sample_rate = fs;
        const va::Spectrum s = va::welch_psd(x, o);
        const double df = fs / segment;
        EXPECT_NEAR(va::band_power(s, f0 - 6 * df, f0 + 6 * df) / (amplitude * amplitude / 2), 1.0, c.tolerance);
    }
}

TEST(Welch, ShapeOfAKnownFilter) {
    // White noise through y[n] = (x[n] + x[n−1])/2: |H(f)|² = cos²(πf/fs).
    const double fs = 2.0;
    const auto w = white(1 << 17, 1.0, 4);
    std::vector<double> y(w.size());
    for (std::size_t i = 1; i < w.size(); ++i) y[i] = 0.5 * (w[i] + w[i - 1]);
    va::WelchOptions o;
    o.segment = 128, o.sample_rate = fs;
    const va::Spectrum s = va::welch_psd(y, o);
    for (std::size_t k = 4; k + 8 < s.density.size(); k += 8) {
        const double c = std::cos(kPi * s.frequency[k] / fs);
        const double expected = 2.0 / fs * c * c;
        EXPECT_NEAR(mean_of(s.density, k - 3, k + 4) / expected, 1.0, 0.06) << s.frequency[k];
    }
}

TEST(Welch, RefusesWhatCannotBeEstimated) {
    va::WelchOptions o;
    o.segment = 64;
    EXPECT_THROW(va::welch_psd(std::vector<double>(63), o), std::invalid_argument);
    o.overlap = 1.0;
    EXPECT_THROW(va::welch_psd(std::vector<double>(128), o), std::invalid_argument);
    o.overlap = 0.5, o.sample_rate = 0.0;
    EXPECT_THROW(va::welch_psd(std::vector<double>(128), o), std::invalid_argument);
    EXPECT_THROW(va::window_named("hamming"), std::invalid_argument);
}

TEST(PhaseNoise, WhitePhaseLevelIntegratedPhaseAndASinusoidalSpur) {
    // φ = white(σ²) + β·sin(2π fm t): L = σ²/fs flat, and a spur at fm of
    // (β/2)², each sideband of a small phase modulation.
    const double fs = 1.0e6, sigma = 1e-3, beta = 2e-2, fm = 1.0e6 * 100.0 / 1024.0;
    va::PhaseRecord r;
    r.sample_rate = fs;
    r.phase = white(1 << 17, sigma, 5);
    for (std::size_t i = 0; i < r.phase.size(); ++i)
        r.phase[i] += beta * std::sin(2 * kPi * fm * double(i) / fs) + 1e-3 * double(i);  // with a frequency offset
    va::PhaseNoiseOptions o;
    o.welch.segment = 1024;
    o.welch.window = va::Window::blackman_harris;
    o.carrier = 1.0e9;
    const va::PhaseNoise pn = va::phase_noise(r, o);
    ASSERT_FALSE(pn.spurs.empty());
    EXPECT_NEAR(pn.spurs[0].offset, fm, 1.0);
    EXPECT_NEAR(pn.spurs[0].level, 20 * std::log10(beta / 2), 0.1);
    EXPECT_EQ(pn.spurs.size(), 1u);
    // The floor away from the spur.
    double floor = 0.0;
    for (std::size_t k = 200; k < 500; ++k) floor += std::pow(10.0, pn.level[k] / 10);
    EXPECT_NEAR(10 * std::log10(floor / 300), 10 * std::log10(sigma * sigma / fs), 0.2);
    // Over every bin: σ² of the noise and β²/2 of the tone.
    EXPECT_NEAR(pn.integrated / (sigma * sigma + beta * beta / 2), 1.0, 0.03);
    EXPECT_NEAR(pn.jitter, pn.rms_phase / (2 * kPi * 1.0e9), 1e-20);
    // A band that leaves the spur out holds the noise's share of it.
    o.band_low = 200e3, o.band_high = 400e3;
    EXPECT_NEAR(va::phase_noise(r, o).integrated / (sigma * sigma * 0.4), 1.0, 0.05);
}

TEST(PhaseNoise, RandomWalkFallsTwentyDecibelsADecadeFromAFrequencyRecord) {
    // White frequency noise: S_φ(f) = S_f(f)/f², so L falls 20 dB a decade.
    const double fs = 1.0e5;
    const auto f = white(1 << 18, 10.0, 6);
    std::vector<double> freq(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) freq[i] = 1.0e3 + f[i];  // a constant offset is a trend
    va::PhaseNoiseOptions o;
    o.welch.segment = 4096;
    o.welch.window = va::Window::blackman_harris;
    const va::PhaseNoise pn = va::phase_noise(va::phase_from_frequency(freq, fs), o);
    auto level_near = [&](double offset) {
        double s = 0;
        int n = 0;
        for (std::size_t k = 0; k < pn.offset.size(); ++k)
            if (pn.offset[k] > offset * 0.9 && pn.offset[k] < offset * 1.1) s += pn.level[k], ++n;
        return s / n;
    };
    EXPECT_NEAR(level_near(300.0) - level_near(3000.0), 20.0, 1.0);
    // The closed form: S_f = 2·100/fs one-sided, L = S_f/(2 f²).
    EXPECT_NEAR(level_near(1000.0), 10 * std::log10(2 * 100.0 / fs / (2 * 1e6)), 0.5);
}

TEST(PhaseNoise, EdgeDatesGiveTheirJitter) {
    // Edges at k·T + jitter of σ_t: white phase of (2πσ_t/T)², jitter σ_t.
    const double period = 1e-8, sigma_t = 1e-12;
    const auto j = white(1 << 15, sigma_t, 7);
    std::vector<double> dates(j.size());
    for (std::size_t k = 0; k < dates.size(); ++k) dates[k] = 5e-9 + double(k) * period + j[k];
    const va::PhaseRecord r = va::phase_from_dates(dates);
    EXPECT_NEAR(r.sample_rate * period, 1.0, 1e-9);
    va::PhaseNoiseOptions o;
    o.welch.segment = 512;
    o.carrier = r.sample_rate;
    EXPECT_NEAR(va::phase_noise(r, o).jitter / sigma_t, 1.0, 0.03);
    EXPECT_THROW(va::phase_from_dates({1.0, 1.0, 1.0}), std::invalid_argument);
}

TEST(Evm, KnownOffsetsOfPskAndQam) {
    struct Case {
        const char *name;
        std::vector<std::complex<double>> ideal;
        std::complex<double> offset;
        double percent;
    };
    const Case cases[] = {
        {"QPSK", va::psk_points(4), {0.1, 0.0}, 10.0},
        {"8-PSK", va::psk_points(8, 0.0, false), {0.0, -0.05}, 5.0},
        {"16-QAM", va::qam_points(16), {0.2, 0.2}, 100.0 * std::sqrt(0.08 / 10.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::complex<double>> rx;
        std::vector<std::size_t> sent;
        for (std::size_t i = 0; i < 4 * c.ideal.size(); ++i) {
            sent.push_back((i * 7) % c.ideal.size());
            // The offset's sign alternates: EVM sees its magnitude only.
            rx.push_back(c.ideal[sent.back()] + (i % 2 ? c.offset : -c.offset));
        }
        const va::Evm e = va::error_vector_magnitude(rx, c.ideal);
        EXPECT_NEAR(e.percent, c.percent, 1e-9);
        EXPECT_NEAR(e.db, 20 * std::log10(c.percent / 100), 1e-9);
        EXPECT_NEAR(e.peak_percent, c.percent, 1e-9);
        EXPECT_EQ(e.decided, sent);
    }
    EXPECT_NEAR(std::abs(va::psk_points(4)[0] - std::polar(1.0, kPi / 4)), 0.0, 1e-15);
    EXPECT_THROW(va::qam_points(8), std::invalid_argument);
}

TEST(Eye, OpeningOfKnownPulses) {
    std::mt19937 g(8);
    std::vector<double> bits(400);
    for (double &b : bits) b = (g() & 1) ? 1.0 : -1.0;
    // Two-tap ISI, one sample a symbol: a_n + ½a_{n−1} opens by 2·(1 − ½).
    std::vector<double> isi(bits.size());
    for (std::size_t i = 1; i < bits.size(); ++i) isi[i] = bits[i] + 0.5 * bits[i - 1];
    const va::Eye e1 = va::eye_opening(isi, 1, 1);
    EXPECT_NEAR(e1.opening, 1.0, 1e-12);
    // Rectangular pulses: open everywhere, the whole symbol wide.
    std::vector<double> nrz;
    for (double b : bits) nrz.insert(nrz.end(), 4, b);
    const va::Eye e2 = va::eye_opening(nrz, 4);
    EXPECT_NEAR(e2.opening, 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(e2.width, 1.0);
    // Straight transitions between symbols: a diamond, 2 − k at instant k
    // of 4, closed half-way.
    std::vector<double> ramps;
    for (std::size_t i = 0; i + 1 < bits.size(); ++i)
        for (int k = 0; k < 4; ++k) ramps.push_back(bits[i] + (bits[i + 1] - bits[i]) * k / 4.0);
    const double zero = 0.0;
    const va::Eye diamond = va::eye_opening(ramps, 4, 0, &zero);
    EXPECT_EQ(diamond.height, (std::vector<double>{2.0, 1.0, 0.0, 1.0}));
    EXPECT_EQ(diamond.best, 0u);
    EXPECT_DOUBLE_EQ(diamond.width, 1.0);
    // Raised-cosine pulses (Nyquist: no ISI at the symbol instants), their
    // centres at instant 3 of 8: fully open there, closing towards the edges.
    const int sps = 8;
    const auto h = va::raised_cosine(0.35, 10, sps);
    std::vector<double> y(bits.size() * sps + h.size() + 3, 0.0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        for (std::size_t k = 0; k < h.size(); ++k) y[i * sps + k + 3] += bits[i] * h[k];
    y.resize(bits.size() * sps);  // the symbols whose pulses are whole
    const va::Eye e3 = va::eye_opening(y, sps, 5, nullptr);
    EXPECT_EQ(e3.best, 3u);
    EXPECT_NEAR(e3.opening, 2.0, 1e-9);
    EXPECT_GT(e3.width, 0.4);
    EXPECT_LT(e3.height[(3 + sps / 2) % sps], e3.opening);
    EXPECT_THROW(va::eye_opening(std::vector<double>(10), 8), std::invalid_argument);
}

TEST(SymbolErrors, CountsSymbolsAndTheirDifferingBits) {
    const std::vector<double> sent{0, 1, 2, 3, 3, 0, 2.9};
    const std::vector<double> got{0, 1, 1, 0, 3, 3, 2.0};  // 2.9 reads as 2
    const va::SymbolErrors e = va::symbol_errors(sent, got, 2);
    EXPECT_EQ(e.symbols, 7u);
    EXPECT_EQ(e.symbol_errors, 3u);
    EXPECT_EQ(e.bit_errors, 2u + 2u + 2u);  // 2↔1, 3↔0, 0↔3
    EXPECT_DOUBLE_EQ(e.ser, 3.0 / 7.0);
    EXPECT_DOUBLE_EQ(e.ber, 6.0 / 14.0);
    EXPECT_THROW(va::symbol_errors({1}, {1, 2}, 2), std::invalid_argument);
}

TEST(Histogram, BinsMomentsAndEdges) {
    const std::vector<double> x{0.0, 0.1, 0.5, 0.99, 1.0, -1.0, 2.0};
    const va::Histogram h = va::histogram(x, 4, 0.0, 1.0);
    EXPECT_EQ(h.count, (std::vector<std::size_t>{2, 0, 1, 2}));  // 1.0 in the last bin; −1, 2 outside
    EXPECT_DOUBLE_EQ(h.centre[0], 0.125);
    EXPECT_DOUBLE_EQ(h.minimum, -1.0);
    EXPECT_DOUBLE_EQ(h.maximum, 2.0);
    EXPECT_NEAR(h.mean, 3.59 / 7, 1e-12);
    const va::Histogram own = va::histogram(x, 3);
    EXPECT_DOUBLE_EQ(own.low, -1.0);
    EXPECT_DOUBLE_EQ(own.high, 2.0);
    EXPECT_EQ(own.count[0] + own.count[1] + own.count[2], x.size());
}

TEST(Pulses, RaisedCosinesAgainstTheirClosedForms) {
    const int sps = 8;
    for (double b : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(b);
        const auto rc = va::raised_cosine(b, 8, sps);
        ASSERT_EQ(rc.size(), 65u);
        EXPECT_DOUBLE_EQ(rc[32], 1.0);
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(rc[32 + k * sps], 0.0, 1e-15);  // Nyquist zeros
        // Where the formula is 0/0 (t = 1/2β), the value is the limit.
        for (std::size_t i = 0; i < rc.size(); ++i) {
            const double t = (double(i) - 32) / sps + 1e-7;
            const double expected = (t == 0 ? 1 : std::sin(kPi * t) / (kPi * t)) * std::cos(kPi * b * t) /
                                    (1 - 4 * b * b * t * t);
            EXPECT_NEAR(rc[i], expected, 1e-5) << i;
        }
        // Two root raised cosines in cascade: a raised cosine, open at the
        // symbol instants (to the truncation of a long span).
        const auto rrc = va::root_raised_cosine(b, 32, sps);
        double energy = 0;
        for (double v : rrc) energy += v * v;
        EXPECT_NEAR(energy, 1.0, 1e-12);
        for (int shift = 0; shift <= 3; ++shift) {
            double c = 0;
            for (std::size_t i = 0; i + shift * sps < rrc.size(); ++i) c += rrc[i] * rrc[i + shift * sps];
            EXPECT_NEAR(c, shift == 0 ? 1.0 : 0.0, b == 0.0 ? 2e-2 : 2e-3) << shift;
        }
    }
    EXPECT_THROW(va::raised_cosine(1.5, 8, 8), std::invalid_argument);
    EXPECT_THROW(va::root_raised_cosine(0.3, 0, 8), std::invalid_argument);
}
