// Throughput of the companion's hot kernels (samples per second), each
// beside the plain alternative a user would pick: a naive loop, a standard
// library generator, or a direct FFTW convolution planned at every call;
// and, when liquid-dsp and IT++ are installed, the FIR filter beside theirs,
// the block convolution beside liquid's FFT filter and the m-sequence beside
// its shift register.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "vexil_lib.h"

#ifdef VEXIL_PEER_LIQUID
#include <liquid/liquid.h>
#endif
#ifdef VEXIL_PEER_ITPP
#include <itpp/base/random.h>
#include <itpp/signal/filter.h>
#endif

namespace {

// Times signal-processing kernels on fixed inputs and reports a rate in samples, symbols or chips
// per second, with plainer or third-party equivalents beside some of them. Each benchmark takes
// its sizes from the registered arguments or from constants, prepares inputs and state before the
// timed loop, runs the kernel once or twice per iteration on the same buffers, and sets the item
// count after the loop. Random inputs come from the uniform generator below under a literal seed,
// so benchmarks that use the same seeds and sizes work on the same data. State arrays live outside
// the loop, so what a call leaves in them is what the next call meets.
std::vector<double> random_vector(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double &x : v) x = d(gen);
    return v;
}

// --- FIR -----------------------------------------------------------------

void BM_nfilter(benchmark::State &state) {
    // The companion's kernels take every argument by address, counts included, which is why n and
    // L are plain variables here and const in the benchmarks that do not call them.
    int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    auto x = random_vector(static_cast<std::size_t>(n), 1), h = random_vector(static_cast<std::size_t>(L), 2);
    std::vector<double> y(x.size()), s(h.size(), 0.0);
    for (auto _ : state) {
        nfilter_c(&n, &L, x.data(), h.data(), y.data(), s.data());
        benchmark::DoNotOptimize(y.data());
    }
    // The count is what one iteration processes times the iterations, so the rate is per sample
    // and rows with different block lengths can be compared. iterations() is 64 bits wide, so the
    // product does not overflow int in long runs.
    state.SetItemsProcessed(state.iterations() * n);
}

// The filter as one writes it first: a dot product per output over the
// history and the block.
void BM_naive_fir(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    auto x = random_vector(static_cast<std::size_t>(n), 1), h = random_vector(static_cast<std::size_t>(L), 2);
    std::vector<double> y(x.size()), s(h.size(), 0.0);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double acc = 0.0;
            // Output i needs the samples i - k for k below L. Where i - k is negative the sample
            // belongs to the history, with s[0] standing just before x[0]: at i = 2, k = 5 the
            // index i - k is -3 and s[2] is read. The largest history index reached is L - 2, at i
            // = 0, so the last element of s never enters a product.
            for (int k = 0; k < L; ++k) acc += h[k] * (i - k >= 0 ? x[i - k] : s[k - i - 1]);
            y[i] = acc;
        }
        for (int j = 0; j < L; ++j) s[j] = (n - 1 - j >= 0) ? x[n - 1 - j] : s[j - n];
        // The loops are visible to the compiler here, so handing it the address of y keeps the
        // outputs from being dropped as unused.
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Each pair is {block length n, coefficients L}, read back as range(0) and range(1). The peer
// filters are registered with this same function, so a size added here appears in all of their
// rows.
void FirSizes(benchmark::internal::Benchmark *b) {
    for (int L : {8, 32, 64, 128}) b->Args({1024, L});
    b->Args({1, 32});  // one sample per call, as a pulse shaper's counter mode
}
BENCHMARK(BM_nfilter)->Apply(FirSizes);
BENCHMARK(BM_naive_fir)->Apply(FirSizes);

#ifdef VEXIL_PEER_LIQUID
// liquid-dsp's FIR filter (float, real) on the same blocks, its history
// kept in the object between blocks as nfilter_c keeps it in s.
void BM_liquid_firfilt(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    auto xd = random_vector(static_cast<std::size_t>(n), 1), hd = random_vector(static_cast<std::size_t>(L), 2);
    // The inputs are drawn in double with the seeds of BM_nfilter and then narrowed, so the float
    // filter gets the same signal and coefficients up to rounding.
    std::vector<float> x(xd.begin(), xd.end()), h(hd.begin(), hd.end()), y(x.size());
    firfilt_rrrf q = firfilt_rrrf_create(h.data(), static_cast<unsigned>(L));
    for (auto _ : state) {
        firfilt_rrrf_execute_block(q, x.data(), static_cast<unsigned>(n), y.data());
        benchmark::DoNotOptimize(y.data());
        // DoNotOptimize is given only the pointer; the clobber makes the compiler treat the memory
        // behind it as read, so the stored outputs count as used at every iteration.
        benchmark::ClobberMemory();
    }
    firfilt_rrrf_destroy(q);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_liquid_firfilt)->Apply(FirSizes);
#endif

#ifdef VEXIL_PEER_ITPP
// IT++'s moving-average (FIR) filter in double precision, its state kept in
// the object between blocks.
void BM_itpp_ma_filter(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    auto xd = random_vector(static_cast<std::size_t>(n), 1), hd = random_vector(static_cast<std::size_t>(L), 2);
    const itpp::vec x(xd.data(), n), h(hd.data(), L);
    itpp::MA_Filter<double, double, double> filter(h);
    itpp::vec y;
    for (auto _ : state) {
        // The filter returns its output as a vector, so producing that vector and assigning it to
        // y are part of the measured time.
        y = filter(x);
        benchmark::DoNotOptimize(y._data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_itpp_ma_filter)->Apply(FirSizes);
#endif

// --- Block convolution -----------------------------------------------------

void BM_convolr(benchmark::State &state) {
    int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    // Each work area holds n + L values, one more than the n + L - 1 of the full linear
    // convolution: n = 4096 and L = 16 give N = 4112, and six areas take 24672 doubles.
    int N = n + L;
    std::vector<double> area(6 * static_cast<std::size_t>(N), 0.0), s(static_cast<std::size_t>(L), 0.0);
    auto x = random_vector(static_cast<std::size_t>(n), 3), h = random_vector(static_cast<std::size_t>(L), 4);
    double *A[6];
    // The six areas lie end to end in one allocation, area k starting at k * N; the samples go to
    // A[0] and the coefficients to A[2]. Both are copied in once, before timing, so the loop
    // measures the kernel without the copies.
    for (int k = 0; k < 6; ++k) A[k] = area.data() + static_cast<std::ptrdiff_t>(k) * N;
    std::copy(x.begin(), x.end(), A[0]);
    std::copy(h.begin(), h.end(), A[2]);
    for (auto _ : state) {
        convolr_c(&n, &L, &N, A[0], A[1], A[2], A[3], A[4], A[5], s.data());
        benchmark::DoNotOptimize(A[4]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Two channels of the same counts with different coefficients, called in
// turn: every call meets a filter other than the one kept for its
// transform length, whose coefficients are then worked out again.
void BM_convolr_filters_in_turn(benchmark::State &state) {
    int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    int N = n + L;
    // Two sets of six areas and two states of L values, one set for each channel. Channel 1 owns
    // A[6] to A[11] and the second half of s, so nothing is shared between the channels but the
    // counts.
    std::vector<double> area(12 * static_cast<std::size_t>(N), 0.0), s(2 * static_cast<std::size_t>(L), 0.0);
    auto x = random_vector(static_cast<std::size_t>(n), 3);
    double *A[12];
    for (int k = 0; k < 12; ++k) A[k] = area.data() + static_cast<std::ptrdiff_t>(k) * N;
    for (int c = 0; c < 2; ++c) {
        // Seeds 4 and 5 give the channels different coefficients, and channel 0 has those of
        // BM_convolr; the samples are the same for both.
        auto h = random_vector(static_cast<std::size_t>(L), 4 + static_cast<unsigned>(c));
        std::copy(x.begin(), x.end(), A[6 * c]);
        std::copy(h.begin(), h.end(), A[6 * c + 2]);
    }
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            double *const *a = A + 6 * c;
            convolr_c(&n, &L, &N, a[0], a[1], a[2], a[3], a[4], a[5], s.data() + c * L);
        }
        benchmark::DoNotOptimize(A[4]);
        benchmark::DoNotOptimize(A[10]);
    }
    // One iteration filters a block for each of the two channels, hence 2 * n. This keeps the rate
    // per sample, directly comparable with BM_convolr at the same sizes.
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

// A direct FFTW overlap-add convolution as a user writes it: a power-of-two
// length, plans and buffers made at every call, the filter transformed
// every time.
void BM_fftw_per_call(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    // The transform must hold all n + L - 1 values of the linear convolution, or its end would
    // wrap round onto its beginning. For n = 4096 and L = 16 that is 4111, so m becomes 8192; for
    // n = 512 and L = 128 it is 639, so m becomes 1024.
    int m = 1;
    while (m < n + L - 1) m *= 2;
    auto x = random_vector(static_cast<std::size_t>(n), 3), h = random_vector(static_cast<std::size_t>(L), 4);
    std::vector<double> tail(static_cast<std::size_t>(L), 0.0), y(static_cast<std::size_t>(n));
    for (auto _ : state) {
        double *a = fftw_alloc_real(static_cast<std::size_t>(m)), *b = fftw_alloc_real(static_cast<std::size_t>(m));
        // The transform of m real values is fully described by m / 2 + 1 complex bins, the others
        // being conjugates: 4097 bins for m = 8192. The product loop below therefore runs up to
        // and including m / 2.
        fftw_complex *A = fftw_alloc_complex(static_cast<std::size_t>(m / 2 + 1));
        fftw_complex *B = fftw_alloc_complex(static_cast<std::size_t>(m / 2 + 1));
        fftw_plan pa = fftw_plan_dft_r2c_1d(m, a, A, FFTW_ESTIMATE);
        fftw_plan pb = fftw_plan_dft_r2c_1d(m, b, B, FFTW_ESTIMATE);
        // The inverse reads the product from A and writes over the input array a. A
        // complex-to-real transform may destroy its input, which does no harm because A is not
        // read again afterwards.
        fftw_plan inv = fftw_plan_dft_c2r_1d(m, A, a, FFTW_ESTIMATE);
        // The allocated arrays start with undefined contents, and everything past the n samples
        // and the L coefficients must be zero for the padding to work. Filling after the planning
        // also keeps the data intact if the plans are ever changed to measured ones, whose
        // planning overwrites the arrays.
        std::fill(a, a + m, 0.0);
        std::fill(b, b + m, 0.0);
        std::copy(x.begin(), x.end(), a);
        std::copy(h.begin(), h.end(), b);
        fftw_execute(pa);
        fftw_execute(pb);
        for (int k = 0; k <= m / 2; ++k) {
            // Both parts are computed before either is stored, because each needs the old real and
            // imaginary parts of A[k]. The division by m makes up for FFTW's unscaled transforms,
            // where forward then inverse multiplies by m.
            const double re = A[k][0] * B[k][0] - A[k][1] * B[k][1];
            const double im = A[k][0] * B[k][1] + A[k][1] * B[k][0];
            A[k][0] = re / m;
            A[k][1] = im / m;
        }
        fftw_execute(inv);
        // The first L - 1 outputs overlap what earlier blocks left over, so the tail is added
        // there: with L = 16, y[0] to y[14] receive tail[0] to tail[14].
        for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = a[i] + (i < L - 1 ? tail[static_cast<std::size_t>(i)] : 0.0);
        // What runs past the block becomes the next tail: for n = 4096 and L = 16, a[4096] to
        // a[4110]. The old tail contributes only when the block is shorter than L - 1, which none
        // of the registered sizes is. Going upwards is required in that case, since tail[n + j]
        // must be read before it is overwritten.
        for (int j = 0; j < L - 1; ++j) tail[static_cast<std::size_t>(j)] = a[n + j] + (n + j < L - 1 ? tail[static_cast<std::size_t>(n + j)] : 0.0);
        benchmark::DoNotOptimize(y.data());
        fftw_destroy_plan(pa);
        fftw_destroy_plan(pb);
        fftw_destroy_plan(inv);
        fftw_free(a);
        fftw_free(b);
        fftw_free(A);
        fftw_free(B);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The pairs are {n, L} as in FirSizes. In BM_fftw_per_call all four filters at n = 4096 use a
// transform of 8192, since even L = 1024 needs only 5119 points.
void ConvolutionSizes(benchmark::internal::Benchmark *b) {
    for (int L : {16, 64, 256, 1024}) b->Args({4096, L});
    b->Args({512, 128});
}
#ifdef VEXIL_PEER_LIQUID
// liquid-dsp's FFT filter (float, real), the same blocks of n samples
// through one object: its overlap-add on transforms of 2n.
void BM_liquid_fftfilt(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0)), L = static_cast<int>(state.range(1));
    auto xd = random_vector(static_cast<std::size_t>(n), 3), hd = random_vector(static_cast<std::size_t>(L), 4);
    std::vector<float> x(xd.begin(), xd.end()), h(hd.begin(), hd.end()), y(static_cast<std::size_t>(n));
    // The object is built for blocks of n samples, so every execute consumes n values of x and
    // writes n of y; the two buffers must keep that length.
    fftfilt_rrrf q = fftfilt_rrrf_create(h.data(), static_cast<unsigned>(L), static_cast<unsigned>(n));
    for (auto _ : state) {
        fftfilt_rrrf_execute(q, x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    fftfilt_rrrf_destroy(q);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_liquid_fftfilt)->Apply(ConvolutionSizes);
#endif
BENCHMARK(BM_convolr)->Apply(ConvolutionSizes);
BENCHMARK(BM_convolr_filters_in_turn)->Apply(ConvolutionSizes);
BENCHMARK(BM_fftw_per_call)->Apply(ConvolutionSizes);
// A second registration of the direct-form filter, now at the convolution sizes, shows from which
// L the block convolution pays off.
BENCHMARK(BM_nfilter)->Apply(ConvolutionSizes);

// --- Noise and symbols -------------------------------------------------------

void BM_noiseiq(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    double sigma = 1.0, mu = 0.0;
    std::vector<double> I(static_cast<std::size_t>(n)), Q(static_cast<std::size_t>(n));
    for (auto _ : state) {
        noiseiq_c(&n, &sigma, &mu, I.data(), Q.data());
        benchmark::DoNotOptimize(I.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_std_normal(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 gen(1);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> I(static_cast<std::size_t>(n)), Q(static_cast<std::size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            I[static_cast<std::size_t>(i)] = g(gen);
            Q[static_cast<std::size_t>(i)] = g(gen);
        }
        benchmark::DoNotOptimize(I.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

#ifdef VEXIL_PEER_ITPP
// IT++'s Gaussian pairs as a user of it draws them: two vectors of n.
void BM_itpp_randn(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    itpp::Normal_RNG g(0.0, 1.0);
    itpp::vec I(n), Q(n);
    for (auto _ : state) {
        g.sample_vector(n, I);
        g.sample_vector(n, Q);
        benchmark::DoNotOptimize(I._data());
        benchmark::DoNotOptimize(Q._data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_itpp_randn)->Arg(4096);
#endif

#ifdef VEXIL_PEER_LIQUID
// liquid's single-precision Gaussian, one value a call, as its channel
// models draw it.
void BM_liquid_randnf(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> I(static_cast<std::size_t>(n)), Q(static_cast<std::size_t>(n));
    for (auto _ : state) {
        for (std::size_t i = 0; i < I.size(); ++i) {
            I[i] = randnf();
            Q[i] = randnf();
        }
        benchmark::DoNotOptimize(I.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_liquid_randnf)->Arg(4096);
#endif

void BM_noiseblk(benchmark::State &state) {
    int n = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
    double spread = 0.1, mean = 6.283185307179586;
    std::vector<double> y(static_cast<std::size_t>(n));
    for (auto _ : state) {
        noiseblk_c(&n, &kind, &spread, &mean, y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_genint(benchmark::State &state) {
    int n = 4096, bits = 2, mode = static_cast<int>(state.range(0));
    std::vector<double> y(static_cast<std::size_t>(n));
    for (auto _ : state) {
        genint_c(&n, &bits, &mode, y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_noiseiq)->Arg(1)->Arg(1024)->Arg(4096);
BENCHMARK(BM_std_normal)->Arg(1)->Arg(4096);
BENCHMARK(BM_noiseblk)->Args({1, 1})->Args({4096, 1})->Args({4096, 2});
BENCHMARK(BM_genint)->Arg(0)->Arg(1);

// --- Sequences, carrier, modulators ---------------------------------------------

void BM_mllsrs(benchmark::State &state) {
    // s is declared outside the loop and passed by address, so whatever the kernel writes back to
    // it is where the next call starts.
    int B = 15, C = 0b11, L = 4096, s = 1;
    std::vector<double> y(4096);
    for (auto _ : state) {
        mllsrs_c(&B, &L, y.data(), &s, &C);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * L);
}

#ifdef VEXIL_PEER_LIQUID
// liquid-dsp's m-sequence of the same length (its default polynomial of
// degree 15), a chip per call as its interface gives them, turned into the
// same +-1 values.
void BM_liquid_msequence(benchmark::State &state) {
    msequence ms = msequence_create_default(15);
    std::vector<double> y(4096);
    for (auto _ : state) {
        // Bit 0 becomes +1 and bit 1 becomes -1. The register is not reset between iterations, so
        // successive blocks of 4096 chips continue the sequence.
        for (double &chip : y) chip = 1.0 - 2.0 * static_cast<double>(msequence_advance(ms));
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    msequence_destroy(ms);
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_liquid_msequence);
#endif

void BM_gold(benchmark::State &state) {
    int B = 7, C = 0b1001, D = 0b1111, L = 4096, s1 = 1, s2 = 3;
    std::vector<double> y(4096);
    for (auto _ : state) {
        gold_c(&B, &L, y.data(), &s1, &s2, &C, &D);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * L);
}

void BM_cw(benchmark::State &state) {
    int n = 4096, mode = static_cast<int>(state.range(0));
    // The step w is the one BM_naive_carrier uses, so both work at the same frequency; phase stays
    // outside the loop and is open to the kernel through its address.
    double A = 1.0, w = 0.01234, phase = 0.0;
    std::vector<double> c(4096), s(4096);
    for (auto _ : state) {
        cw_c(&n, &A, &mode, &w, c.data(), s.data(), &phase);
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Cosine and sine of a phase advanced by repeated addition, as a carrier
// loop is first written.
void BM_naive_carrier(benchmark::State &state) {
    const int n = 4096;
    double phase = 0.0;
    const double w = 0.01234;
    std::vector<double> c(4096), s(4096);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            c[static_cast<std::size_t>(i)] = std::cos(phase);
            s[static_cast<std::size_t>(i)] = std::sin(phase);
            // The phase carries on from one iteration to the next and is not reduced: each block
            // of 4096 samples adds 4096 * 0.01234, about 50.5 radians.
            phase += w;
        }
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_mash3(benchmark::State &state) {
    int n = 4096;
    double r = 1.0, z[6] = {0, 0, 0, 0, 0, 0};
    std::vector<double> x(4096, 0.3217), y(4096), a1(4096), a2(4096);
    for (auto _ : state) {
        // The six state values are handed over as two groups of three, z[0] to z[2] and z[3] to
        // z[5], and are not cleared between iterations.
        mash3_c(&n, &r, x.data(), z, z + 3, y.data(), a1.data(), a2.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_cmplxm(benchmark::State &state) {
    int n = 4096;
    auto ar = random_vector(4096, 5), ai = random_vector(4096, 6), br = random_vector(4096, 7),
         bi = random_vector(4096, 8);
    std::vector<double> yr(4096), yi(4096);
    for (auto _ : state) {
        cmplxm_c(&n, ar.data(), ai.data(), br.data(), bi.data(), yr.data(), yi.data());
        benchmark::DoNotOptimize(yr.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_cmplxa(benchmark::State &state) {
    int n = 4096, add = 1;
    auto ar = random_vector(4096, 5), ai = random_vector(4096, 6), br = random_vector(4096, 7),
         bi = random_vector(4096, 8);
    for (auto _ : state) {
        // The outputs are the arrays of the second operand, so this measures the in-place form,
        // and each iteration starts from the br and bi the previous one left. BM_cmplxm writes to
        // arrays of its own instead.
        cmplxa_c(&n, &add, ar.data(), ai.data(), br.data(), bi.data(), br.data(), bi.data());
        benchmark::DoNotOptimize(br.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Symbol-rate kernels of a receiver chain on a frame of 4096 samples,
// 8 samples a symbol.
void BM_intsym(benchmark::State &state) {
    int n = 4096, F = 8, P = 7;
    double r = 0.125, s = 0.0;
    auto x = random_vector(4096, 9);
    std::vector<double> y(4096);
    for (auto _ : state) {
        intsym_c(&n, &F, &P, &r, x.data(), y.data(), &s);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_surecht(benchmark::State &state) {
    // y must hold n * L values, 512 * 8 = 4096, and the item count is taken at that output rate,
    // not per input sample.
    int mode = static_cast<int>(state.range(0)), n = 512, L = 8, k = 0;
    auto x = random_vector(512, 10);
    std::vector<double> y(4096);
    for (auto _ : state) {
        surecht_c(&mode, &n, &L, &k, x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n * L);
}

void BM_sousecht(benchmark::State &state) {
    // The reverse ratio: 4096 samples in and 4096 / 8 = 512 out, so y must grow if L is made
    // smaller. Items are counted on the input, which puts the rate on the same footing as
    // BM_surecht.
    int n = 4096, L = 8, k = 7;
    auto x = random_vector(4096, 11);
    std::vector<double> y(512);
    for (auto _ : state) {
        sousecht_c(&n, &L, &k, x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_modpsk(benchmark::State &state) {
    int n = 4096, M = 8;
    std::vector<double> u(4096), I(4096), Q(4096);
    // The symbols run through 0 to 7 evenly, 512 of each in a block. The literal 8 has to follow M
    // if that changes.
    for (int i = 0; i < n; ++i) u[static_cast<std::size_t>(i)] = i % 8;
    for (auto _ : state) {
        modpsk_c(&n, &M, u.data(), I.data(), Q.data());
        benchmark::DoNotOptimize(I.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_demodpsk(benchmark::State &state) {
    int n = 4096, M = 8;
    // Uniform values on the square from -1 to 1 put the points at all angles, not just on the
    // constellation, so the decisions vary from sample to sample.
    auto I = random_vector(4096, 14), Q = random_vector(4096, 15);
    std::vector<double> y(4096);
    for (auto _ : state) {
        demodpsk_c(&n, &M, I.data(), Q.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_spread_despread(benchmark::State &state) {
    int na = 256, nb = 16;
    auto a = random_vector(256, 12), code = random_vector(16, 13);
    std::vector<double> chips(4096), back(256);
    for (auto _ : state) {
        // The despreader reads the chips written just before it, so the order matters, and the two
        // kernels take the counts the other way round: na, nb here and nb, na below. 256 symbols
        // by 16 chips give the 4096 values of chips.
        codinser_c(&na, &nb, a.data(), code.data(), chips.data());
        decod_c(&nb, &na, code.data(), chips.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
    // The count is in chips, 256 * 16 = 4096 an iteration, and the time covers spreading and
    // despreading together, so the rate is that of the pair.
    state.SetItemsProcessed(state.iterations() * na * nb);
}

BENCHMARK(BM_cmplxa);
BENCHMARK(BM_intsym);
BENCHMARK(BM_surecht)->Arg(0)->Arg(1);
BENCHMARK(BM_sousecht);
BENCHMARK(BM_modpsk);
BENCHMARK(BM_demodpsk);
BENCHMARK(BM_spread_despread);
BENCHMARK(BM_mllsrs);
BENCHMARK(BM_gold);
BENCHMARK(BM_cw)->Arg(1)->Arg(3);
BENCHMARK(BM_naive_carrier);
BENCHMARK(BM_mash3);
BENCHMARK(BM_cmplxm);

}  // namespace
