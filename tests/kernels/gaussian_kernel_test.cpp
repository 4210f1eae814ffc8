// noiseblkv_c, whose draws are taken ahead a block at a time and whose
// transcendental functions come from tables, against the transform written
// out on the shared source's definition: every output bit, and the source
// left where the draws one by one would leave it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

using NoiseKernelFn = void (*)(int *, int *, double *, double *, double *, double *);

// The shared source as defined: state = state * 214013 + 2531011 (mod 2^32),
// draw = (state >> 16) & 32767, 0 and 32767 drawn again, u = r / 32767.
struct ReferenceSource {
    uint32_t state;
    double open_uniform() {
        int r;
        do {
            state = state * 214013u + 2531011u;
            r = static_cast<int>((state >> 16) & 0x7FFFu);
        } while (r == 0 || r == 32767);
        return r / 32767.0;
    }
};

// Box-Muller with half the logarithm factor, u1 drawn before u2.
struct ReferenceSample {
    double cosine, sine;
};
ReferenceSample reference_sample(ReferenceSource &src, double dev, double mean) {
    const double u1 = src.open_uniform();
    const double u2 = src.open_uniform();
    const double amplitude = dev * std::sqrt(-std::log(u1));
    const double theta = u2 * 6.283185307179586;
    return {amplitude * std::cos(theta) + mean, amplitude * std::sin(theta) + mean};
}

void seed_shared_source(int seed) {
    BlockData b;
    b.rpar = {1.0, 0.0};
    b.ipar = {seed, 0};
    b.outputs({1});
    call(record_block("noiseblk"), b, VEXIL_JOB_REINIT);
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

TEST(GaussianKernel, CallsOfEveryModeAndLengthContinueTheOneSequence) {
    // Seed 20057 makes the very first raw draw 0, so the redraw is exercised
    // at once; lengths cross the kernel's blocks of draws; mode 7 draws and
    // writes nothing; deviations and means differ per entry.
    struct Call { int n, mode; };
    const Call calls[] = {{1000, 2}, {1, 0}, {700, 0}, {256, 1}, {257, 2}, {50, 7}, {3000, 2}, {0, 2}};
    std::thread([&] {
        auto kernel = library_routine<NoiseKernelFn>("noiseblkv_c");
        seed_shared_source(20057);
        ReferenceSource src{20057u};
        for (const Call &c : calls) {
            std::vector<double> dev(c.n), mean(c.n);
            for (int i = 0; i < c.n; ++i) {
                dev[i] = 0.5 + 0.01 * (i % 17);
                mean[i] = -1.0 + 0.1 * (i % 5);
            }
            std::vector<double> out1(c.n, kUntouched), out2(c.n, kUntouched);
            int n = c.n, mode = c.mode;
            kernel(&n, &mode, dev.data(), mean.data(), c.mode == 1 ? nullptr : out1.data(),
                   c.mode == 0 ? nullptr : out2.data());
            for (int i = 0; i < c.n; ++i) {
                const ReferenceSample e = reference_sample(src, dev[i], mean[i]);
                const double want1 = (c.mode == 0 || c.mode == 2) ? e.cosine : kUntouched;
                const double want2 = (c.mode == 1 || c.mode == 2) ? e.sine : kUntouched;
                ASSERT_TRUE(same_bits(out1[i], want1) && same_bits(out2[i], want2))
                    << "mode " << c.mode << " n " << c.n << " entry " << i;
            }
        }
    }).join();
}

TEST(GaussianKernel, ExtremeDrawsGiveTheFormulasValues) {
    // The smallest and largest open draws, 1/32767 and 32766/32767, give the
    // largest radius and the angles next to 0 and 2 pi.  Seeds are searched
    // here, on the reference source, for a first open draw of each.
    auto kernel = library_routine<NoiseKernelFn>("noiseblkv_c");
    for (int wanted : {1, 32766}) {
        uint32_t seed = 0;
        for (;; ++seed) {
            ReferenceSource probe{seed};
            if (probe.open_uniform() == wanted / 32767.0) break;
        }
        std::thread([&] {
            seed_shared_source(static_cast<int>(seed));
            ReferenceSource src{seed};
            int n = 4, mode = 2;
            std::vector<double> dev(4, 2.0), mean(4, 0.25), out1(4), out2(4);
            kernel(&n, &mode, dev.data(), mean.data(), out1.data(), out2.data());
            for (int i = 0; i < 4; ++i) {
                const ReferenceSample e = reference_sample(src, 2.0, 0.25);
                EXPECT_TRUE(same_bits(out1[i], e.cosine) && same_bits(out2[i], e.sine))
                    << "first draw " << wanted << " entry " << i;
            }
        }).join();
    }
}

}  // namespace
}  // namespace vexil::test
