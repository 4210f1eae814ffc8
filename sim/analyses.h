// What engineers measure on a recorded signal: power spectral density,
// phase noise, eye opening, constellation error, symbol errors, histograms;
// and the raised-cosine pulses that shape the signals they look at.
//
// Pure functions over arrays: they know nothing of diagrams or probes, so
// that the simulator, the Python binding and the tests call the same code.
// Bad arguments (an empty record, a segment longer than the record, a
// roll-off outside [0, 1], ...) throw std::invalid_argument with the reason.
#ifndef VEXIL_ANALYSES_H
#define VEXIL_ANALYSES_H

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace vexil::analyses {

// ---- power spectral density (Welch) ---------------------------------------

enum class Window { rectangular, hann, blackman_harris };

// "rectangular", "hann", "blackman-harris"; throws on another name.
Window window_named(const std::string &name);
// The window of n points (periodic form, as spectral estimates use).
std::vector<double> window_values(Window window, std::size_t n);

struct WelchOptions {
    Window window = Window::hann;
    std::size_t segment = 1024;  // points a segment (the resolution: sample_rate / segment)
    double overlap = 0.5;        // fraction of a segment shared with the next, in [0, 1)
    bool one_sided = true;       // real records only: the negative frequencies folded in
    double sample_rate = 1.0;    // samples a second: densities in units² per Hz
    double confidence = 0.95;    // level of the interval around the estimate
};

struct Spectrum {
    std::vector<double> frequency;  // Hz; two-sided: from -fs/2 up, DC in the middle
    std::vector<double> density;    // power per Hz (units² / Hz)
    std::size_t segments = 0;       // segments averaged
    double resolution = 0.0;        // bin spacing, Hz
    double noise_bandwidth = 0.0;   // the window's equivalent noise bandwidth, Hz
    double degrees_of_freedom = 0.0;  // of every bin's estimate (Welch's overlap correction)
    // The interval at the options' level is [density·lower, density·upper].
    double lower = 1.0, upper = 1.0;
};

// Welch's average of windowed periodograms of a real record, or of a
// complex one (I + jQ, always two-sided).  The segments start every
// segment·(1 − overlap) points; a tail shorter than a segment is left out.
Spectrum welch_psd(const std::vector<double> &x, const WelchOptions &options);
Spectrum welch_psd(const std::vector<std::complex<double>> &x, const WelchOptions &options);

// The power in [f1, f2] (both in Hz, on the spectrum's own frequencies):
// the density summed over the bins inside, times the bin spacing.
double band_power(const Spectrum &s, double f1, double f2);
// 10·log10(v), -inf for 0.
double decibels(double power);

// ---- phase noise ------------------------------------------------------------

// A phase record (radians) at a sample rate; see phase_from_frequency and
// phase_from_dates for the other records a diagram gives.
struct PhaseRecord {
    std::vector<double> phase;
    double sample_rate = 1.0;
};

// Phase of a record of instantaneous frequency (Hz) at a sample rate:
// 2π times its running sum over 1/sample_rate.
PhaseRecord phase_from_frequency(const std::vector<double> &frequency, double sample_rate);
// Phase error of a train of edge dates (a divider's events) against the
// least-squares line a + k·T through them: 2π·(t_k − a − k·T)/T, one
// sample a period T.
PhaseRecord phase_from_dates(const std::vector<double> &dates);

struct Spur {
    double offset = 0.0;  // Hz
    double level = 0.0;   // dBc
};

struct PhaseNoiseOptions {
    WelchOptions welch;     // its sample rate is the record's
    double band_low = 0.0;  // integration band, Hz (0 and 0: every bin but DC)
    double band_high = 0.0;
    double carrier = 0.0;          // Hz, for the jitter; 0: no jitter
    double spur_threshold = 10.0;  // dB above the local floor
};

struct PhaseNoise {
    std::vector<double> offset;  // Hz, from the first bin above DC
    std::vector<double> level;   // L(f), dBc/Hz
    double integrated = 0.0;     // rad² over the band: ∫ S_φ = 2 ∫ L
    double rms_phase = 0.0;      // rad
    double jitter = 0.0;         // s rms: rms_phase / (2π carrier)
    std::vector<Spur> spurs;     // by decreasing level
    Spectrum spectrum;           // the one-sided S_φ it came from
};

// Single-sideband phase noise L(f) = S_φ(f)/2 of a phase record whose
// linear trend (a frequency offset) is taken out first.
PhaseNoise phase_noise(const PhaseRecord &record, const PhaseNoiseOptions &options);

// Peaks of a density that stand more than threshold_db above the median of
// their neighbourhood; each spur's level is the power of the peak's bin and
// the `lobe` bins on either side of it (the window's main lobe), in dB of
// the density's unit times Hz.
std::vector<Spur> find_spurs(const std::vector<double> &frequency, const std::vector<double> &density,
                             double threshold_db, std::size_t lobe = 2);

// ---- eye --------------------------------------------------------------------

struct Eye {
    std::size_t samples_per_symbol = 0;
    std::vector<double> height;  // opening at each instant 0 … sps−1 of a symbol
    std::size_t best = 0;        // the instant of the largest opening
    double opening = 0.0;        // height at the best instant (≤ 0: closed)
    double width = 0.0;          // symbols, around the best instant, where the eye is open
    double threshold = 0.0;      // the decision level between the two rails
};

// The eye of a two-level waveform.  The best instant is where the values
// split widest about the threshold; each symbol's trace belongs to the rail
// of its value there, and the height at another instant (up to half a
// symbol either side) is the least value of the upper rail minus the
// greatest of the lower, 0 where they meet or cross (closed).  The
// threshold is the record's mean unless one is given; `skip` symbols at the
// start (a filter filling) are left out.
Eye eye_opening(const std::vector<double> &x, std::size_t samples_per_symbol, std::size_t skip = 0,
                const double *threshold = nullptr);

// ---- constellation ----------------------------------------------------------

// The ideal points of M-PSK (point k at angle (2k+1)π/M + rotation when
// `offset`, else 2πk/M + rotation) and of square M-QAM (levels ±1, ±3, …).
std::vector<std::complex<double>> psk_points(int m, double rotation = 0.0, bool offset = true);
std::vector<std::complex<double>> qam_points(int m);

struct Evm {
    double rms = 0.0;     // sqrt(mean |r − ideal|²) / sqrt(mean |ideal point|²)
    double percent = 0.0;
    double db = 0.0;      // 20·log10(rms)
    double peak_percent = 0.0;
    std::size_t symbols = 0;
    std::vector<std::size_t> decided;  // the nearest ideal point of each symbol
};

// Each received symbol against its nearest ideal point; normalised to the
// ideal constellation's mean power.
Evm error_vector_magnitude(const std::vector<std::complex<double>> &received,
                           const std::vector<std::complex<double>> &ideal);

// ---- symbol and bit errors -------------------------------------------------

struct SymbolErrors {
    std::size_t symbols = 0, symbol_errors = 0, bit_errors = 0;
    double ser = 0.0, ber = 0.0;  // bits: bits_per_symbol each
};

// Sent against decided symbols (values truncated to integers); the bit
// errors count the differing bits of the two integers' low
// bits_per_symbol bits.
SymbolErrors symbol_errors(const std::vector<double> &sent, const std::vector<double> &decided,
                           int bits_per_symbol);
// The same over n values of two arrays.
SymbolErrors symbol_errors(const double *sent, const double *decided, std::size_t n, int bits_per_symbol);

// ---- histogram --------------------------------------------------------------

struct Histogram {
    double low = 0.0, high = 0.0;     // range of the bins
    std::vector<double> centre;
    std::vector<std::size_t> count;   // values outside [low, high] are not counted
    double mean = 0.0, deviation = 0.0, minimum = 0.0, maximum = 0.0;
};

// bins equal bins over [low, high]; low == high: the record's own range.
Histogram histogram(const std::vector<double> &x, std::size_t bins, double low = 0.0, double high = 0.0);

// ---- pulse shapes -----------------------------------------------------------

// Raised-cosine and root-raised-cosine impulse responses of span symbols
// (span·sps + 1 taps, centred), sampled sps times a symbol, scaled so that
// the raised cosine is 1 at its centre and the root raised cosine has unit
// energy (two in cascade make a raised cosine of peak 1).
std::vector<double> raised_cosine(double rolloff, int span, int samples_per_symbol);
std::vector<double> root_raised_cosine(double rolloff, int span, int samples_per_symbol);

}  // namespace vexil::analyses

#endif
