// The companion calls of awgn, gencw, genmllsrs, gengold and int_symb,
// through the recording fakes of tests/support with the effects below.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"
#include "recording_companion.h"

namespace vexil::test {
namespace {

// What the fake noise kernel of the carrier returns as the noisy 2 pi.
double noisy_two_pi = 6.5;

// The effects: noiseiq_c writes I = 100 + k, Q = 200 + k; cmplxa_c adds or
// subtracts as the real kernel does; noiseblk_c draws noisy_two_pi; cw_c
// writes 1000 + i and 2000 + i to the buffers it is given and advances the
// phase; mllsrs_c fills its frame with C and counts its state up; gold_c
// fills with C + s1 / 2 and moves both states; intsym_c scales by r and
// counts its state up.
const bool installed = install_fake_effects([](FakeEffects &e) {
    e.noiseiq_c = [](int *n, double *sigma, double *mu, double *I, double *Q) {
        for (int k = 0; k < *n; ++k) {
            I[k] = 100.0 + k;
            Q[k] = 200.0 + k;
        }
    };
    e.cmplxa_c = [](int *n, int *s, double *aI, double *aQ, double *bI, double *bQ, double *yI,
                    double *yQ) {
        // Each element is read before it is written, so the result may share its buffers with an
        // operand, as it does when awgn adds in place.
        for (int k = 0; k < *n; ++k) {
            yI[k] = aI[k] + *s * bI[k];
            yQ[k] = aQ[k] + *s * bQ[k];
        }
    };
    // Writes one value whatever the count, which is enough for the carrier's single draw per job.
    e.noiseblk_c = [](int *n, int *kind, double *spread, double *mean, double *y) {
        y[0] = noisy_two_pi;
    };
    e.cw_c = [](int *n, double *A, int *mode, double *w, double *c, double *s, double *phase) {
        // Either buffer may be null: the carrier passes no sine in mode 1 and no cosine in mode 2.
        // The phase moves on by n * w whichever buffers are present.
        for (int i = 0; i < *n; ++i) {
            if (c != nullptr) c[i] = 1000.0 + i;
            if (s != nullptr) s[i] = 2000.0 + i;
        }
        *phase += *n * *w;
    };
    // A length of zero or less writes no chip but still counts the state up, so a test can tell
    // that the call was made.
    e.mllsrs_c = [](int *B, int *L, double *y, int *s, int *C) {
        for (int i = 0; i < *L; ++i) y[i] = *C;
        *s += 1;
    };
    // The chip value shows both the generator and its state: C = 21 with s1 = 2 gives 22. The
    // states move by 1 and by 10, so exchanged registers would be noticed.
    e.gold_c = [](int *B, int *L, double *y, int *s1, int *s2, int *C, int *D) {
        for (int i = 0; i < *L; ++i) y[i] = *C + 0.5 * *s1;
        *s1 += 1;
        *s2 += 10;
    };
    e.intsym_c = [](int *n, int *F, int *P, double *r, double *x, double *y, double *s) {
        for (int i = 0; i < *n; ++i) y[i] = x[i] * *r;
        s[0] += 1.0;
    };
});

using CompanionCalls = RecordedCallsTest;

// A reference to the recorder's own list, so clearing it through kernel_calls() shows here too. A
// KernelCall taken from it must not be used after such a clear.
const std::vector<KernelCall> &calls = kernel_calls();

TEST_F(CompanionCalls, AwgnDrawsIntoTheOutputsThenAddsTheInputs) {
    auto awgn = record_block("awgn");
    BlockData b;
    b.in = {{1.0, 2.0, 3.0}, {-1.0, -2.0, -3.0}};
    b.rpar = {0.3, 0.1};
    b.outputs({3, 3});
    call(awgn, b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_names(), (std::vector<std::string>{"noiseiq_c", "cmplxa_c"}));
    const KernelCall &noise = calls[0];
    EXPECT_EQ(noise.ints(), std::vector<int>{3});
    // Addresses are compared, not only values: the kernel must get the block's own parameters and
    // buffers, not copies.
    EXPECT_EQ(noise.address(1), b.rpar.data());
    EXPECT_EQ(noise.address(2), b.rpar.data() + 1);
    EXPECT_EQ(noise.address(3), b.out[0].data());
    EXPECT_EQ(noise.address(4), b.out[1].data());
    const KernelCall &add = calls[1];
    EXPECT_EQ(add.ints(), (std::vector<int>{3, 1}));
    const std::vector<const void *> pair_buffers = {b.in[0].data(), b.in[1].data(),
                                                    b.out[0].data(), b.out[1].data(),
                                                    b.out[0].data(), b.out[1].data()};
    // The first two arguments are the count and the sign, already checked by value, so the
    // comparison starts at the third. The outputs appear twice, as the noise operand and as the
    // destination.
    const std::vector<const void *> add_addresses = add.addresses();
    EXPECT_EQ(std::vector<const void *>(add_addresses.begin() + 2, add_addresses.end()),
              pair_buffers);
    // The inputs 1, 2, 3 meet the noise 100, 101, 102. On the other port -1, -2, -3 meet 200, 201,
    // 202, which gives 199 throughout.
    EXPECT_EQ(b.out[0], (std::vector<double>{101.0, 103.0, 105.0}));
    EXPECT_EQ(b.out[1], (std::vector<double>{199.0, 199.0, 199.0}));

    kernel_calls().clear();
    for (int job : {0, 2, 3, 4, 5, 6}) call(awgn, b, job);
    EXPECT_TRUE(calls.empty());
}

// The second real divides 2 pi to give the phase step, and the third is the spread used when noisy
// is 1. z holds the phase. Both outputs exist in every mode, so an unused one can be checked.
BlockData carrier(int mode, int noisy, int n) {
    BlockData b;
    b.rpar = {1.5, 8.0, 0.01};
    b.ipar = {mode, noisy};
    b.z = {0.25};
    b.outputs({n, n});
    return b;
}

TEST_F(CompanionCalls, CarrierBuffersByMode) {
    auto gencw = record_block("gencw");
    for (int mode : {1, 2, 3}) {
        kernel_calls().clear();
        BlockData b = carrier(mode, 0, 4);
        call(gencw, b, VEXIL_JOB_OUTPUTS);
        ASSERT_EQ(kernel_names(), std::vector<std::string>{"cw_c"}) << "mode " << mode;
        const KernelCall &cw = calls[0];
        EXPECT_EQ(cw.ints(), (std::vector<int>{4, mode}));
        // The recorded phase is the one on entry, 0.25, although the fake moves it during the
        // call.
        EXPECT_EQ(cw.reals(), (std::vector<double>{1.5, 6.283185307179586 / 8.0, 0.25}));
        EXPECT_EQ(cw.address(1), b.rpar.data());
        const void *cosine = mode == 2 ? nullptr : b.out[0].data();
        // Mode 2 puts the sine on the first output; only mode 3 uses the second.
        const void *sine = mode == 1 ? nullptr : (mode == 2 ? b.out[0].data() : b.out[1].data());
        EXPECT_EQ(cw.address(4), cosine) << "mode " << mode;
        EXPECT_EQ(cw.address(5), sine) << "mode " << mode;
        EXPECT_EQ(cw.address(6), b.z.data());
        // Four samples at 2 pi / 8 add pi, so the phase ends near 3.3916. The kernel gets the
        // address of z itself, so the advance stays in the block.
        EXPECT_EQ(b.z[0], 0.25 + 4 * (6.283185307179586 / 8.0));
        EXPECT_EQ(b.out[1][0], mode == 3 ? 2000.0 : kUntouched);
    }
    for (int mode : {0, 4}) {
        kernel_calls().clear();
        BlockData b = carrier(mode, 0, 4);
        call(gencw, b, VEXIL_JOB_OUTPUTS);
        EXPECT_TRUE(calls.empty()) << "mode " << mode;
        EXPECT_EQ(b.out[0][0], kUntouched);
    }
}

TEST_F(CompanionCalls, NoisyCarrierDrawsItsStepAtEveryJob) {
    auto gencw = record_block("gencw");
    BlockData b = carrier(1, 1, 2);
    // None of these jobs produces output, yet each one takes a draw, so the position in the random
    // sequence depends on how many jobs have run.
    for (int job : {4, 2, 5, 0}) call(gencw, b, job);
    EXPECT_EQ(kernel_names(), std::vector<std::string>(4, "noiseblk_c"));
    EXPECT_EQ(b.out[0][0], kUntouched);

    kernel_calls().clear();
    call(gencw, b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_names(), (std::vector<std::string>{"noiseblk_c", "cw_c"}));
    EXPECT_EQ(calls[0].ints(), (std::vector<int>{1, 1}));
    EXPECT_EQ(calls[0].reals(), (std::vector<double>{0.01, 6.283185307179586}));
    EXPECT_NE(calls[0].address(2), b.rpar.data() + 2) << "the spread is handed as a copy";
    // The drawn 6.5 takes the place of 2 pi, giving a step of 0.8125 where the exact one is about
    // 0.7854.
    EXPECT_EQ(calls[1].reals()[1], noisy_two_pi / 8.0);

    // Any other value than 1 keeps the exact step and never draws.
    for (int noisy : {0, 2, -1}) {
        kernel_calls().clear();
        BlockData exact = carrier(1, noisy, 2);
        call(gencw, exact, VEXIL_JOB_OUTPUTS);
        ASSERT_EQ(kernel_names(), std::vector<std::string>{"cw_c"});
        EXPECT_EQ(calls[0].reals()[1], 6.283185307179586 / 8.0);
    }
}

// ipar = {N, L.., B.., C.. [, D..]}.
BlockData generator_bank(std::vector<int> lengths, std::vector<double> z, bool gold) {
    // The tens digit tells the parameter and the units digit the generator: 21 is C of generator
    // 1. For gold, z holds all the first registers, then all the second ones. Twelve output
    // entries are more than the frames used here fill, so a write past the last frame shows.
    BlockData b;
    const int n = static_cast<int>(lengths.size());
    b.ipar = {n};
    b.ipar.insert(b.ipar.end(), lengths.begin(), lengths.end());
    for (int i = 0; i < n; ++i) b.ipar.push_back(10 + i);   // B_i
    for (int i = 0; i < n; ++i) b.ipar.push_back(20 + i);   // C_i
    if (gold)
        for (int i = 0; i < n; ++i) b.ipar.push_back(30 + i);  // D_i
    b.z = z;
    b.outputs({12});
    return b;
}

TEST_F(CompanionCalls, MaximalLengthFramesSitSideBySide) {
    auto genmllsrs = record_block("genmllsrs");
    BlockData b = generator_bank({3, 0, -2, 5}, {5.7, 1.0, 2.0, -3.9}, false);
    call(genmllsrs, b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(calls.size(), 4u);
    // Only positive lengths move the start of the next frame: 3 moves it to 3, while 0 and -2
    // leave it there.
    const ptrdiff_t offsets[] = {0, 3, 3, 3};
    // The real states are cut towards zero on the way to integers: 5.7 becomes 5 and -3.9 becomes
    // -3.
    const int states_in[] = {5, 1, 2, -3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].address(2), b.out[0].data() + offsets[i]) << "generator " << i;
        EXPECT_EQ(calls[i].ints(), (std::vector<int>{10 + i, b.ipar[1 + i], states_in[i], 20 + i}));
        // The integers are the count, four lengths, then B, so B_i sits at index 1 + 4 + i.
        EXPECT_EQ(calls[i].address(0), &b.ipar[5 + i]) << "the host's own parameters";
    }
    EXPECT_EQ(b.z, (std::vector<double>{6.0, 2.0, 3.0, -2.0}));
    // Generators 1 and 2 write nothing, so no 21 or 22 appears, and the eight chips leave the last
    // four entries untouched.
    EXPECT_EQ(b.out[0], (std::vector<double>{20, 20, 20, 23, 23, 23, 23, 23, kUntouched,
                                             kUntouched, kUntouched, kUntouched}));
    kernel_calls().clear();
    for (int job : {0, 2, 3, 4, 5, 6}) call(genmllsrs, b, job);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CompanionCalls, GoldAdvancesAtInitAndFillsFramesAtOutput) {
    auto gengold = record_block("gengold");
    BlockData b = generator_bank({3, 5}, {5.7, 1.0, 0.0, 2.2}, true);
    b.rpar = {2.9};
    call(gengold, b, VEXIL_JOB_INIT);
    ASSERT_EQ(calls.size(), 4u) << "trunc(2.9) = 2 single chips per pair";
    for (int k = 0; k < 4; ++k) {
        // Each advance asks for one chip whatever the frame length, and each writes it to entry 0,
        // over the one before.
        EXPECT_EQ(calls[k].ints()[1], 1);
        EXPECT_EQ(calls[k].address(2), b.out[0].data());
    }
    EXPECT_EQ(calls[0].ints(), (std::vector<int>{10, 1, 5, 0, 20, 30}));
    // The second advance starts from the registers the first one left, 5 + 1 and 0 + 10. Both
    // advances of one pair come before the next pair's.
    EXPECT_EQ(calls[1].ints(), (std::vector<int>{10, 1, 6, 10, 20, 30}));
    EXPECT_EQ(calls[3].ints(), (std::vector<int>{11, 1, 2, 12, 21, 31}));
    // Two advances add 2 to each first register and 20 to each second one, starting from the
    // truncated 5, 1, 0 and 2.
    EXPECT_EQ(b.z, (std::vector<double>{7.0, 3.0, 20.0, 22.0}));
    EXPECT_EQ(b.out[0][0], 21 + 0.5 * 2) << "entry 0 holds the last generator's last chip";

    kernel_calls().clear();
    call(gengold, b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(calls.size(), 2u);
    // The output job goes on from the registers left by the init job and now uses the real frame
    // lengths.
    EXPECT_EQ(calls[0].ints(), (std::vector<int>{10, 3, 7, 20, 20, 30}));
    EXPECT_EQ(calls[1].ints(), (std::vector<int>{11, 5, 3, 22, 21, 31}));
    EXPECT_EQ(calls[1].address(2), b.out[0].data() + 3);
    EXPECT_EQ(b.z, (std::vector<double>{8.0, 4.0, 30.0, 32.0}));
}

TEST_F(CompanionCalls, GoldWithoutAdvancesStillRewritesWholeRegisters) {
    auto gengold = record_block("gengold");
    // Zero, a negative count and NaN all mean no advance.
    for (double advances : {0.0, -3.0, std::nan("")}) {
        kernel_calls().clear();
        BlockData b = generator_bank({1}, {5.7, -2.5}, true);
        b.rpar = {advances};
        call(gengold, b, VEXIL_JOB_INIT);
        EXPECT_TRUE(calls.empty());
        // Even without a kernel call the registers are stored back as whole numbers, truncated
        // towards zero.
        EXPECT_EQ(b.z, (std::vector<double>{5.0, -2.0}));
    }
    // No generators: nothing at all.
    BlockData none = generator_bank({}, {}, true);
    none.rpar = {3.0};
    call(gengold, none, VEXIL_JOB_INIT);
    call(gengold, none, VEXIL_JOB_OUTPUTS);
    // With no generators the gold layout is just a count of 0, so the same block data suits
    // genmllsrs too.
    call(record_block("genmllsrs"), none, VEXIL_JOB_OUTPUTS);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CompanionCalls, IntegrateAndDumpHandsEverythingToTheKernel) {
    auto int_symb = record_block("int_symb");
    BlockData b;
    b.in = {{1.0, 2.0, 3.0}};
    b.ipar = {4, 3};
    b.rpar = {0.5};
    b.z = {0.0, 9.0};
    b.outputs({3});
    call(int_symb, b, VEXIL_JOB_OUTPUTS);
    ASSERT_EQ(kernel_names(), std::vector<std::string>{"intsym_c"});
    // The first integer is the width of the port; the 4 and the 3 after it come from ipar.
    EXPECT_EQ(calls[0].ints(), (std::vector<int>{3, 4, 3}));
    EXPECT_EQ(calls[0].reals(), std::vector<double>{0.5});
    EXPECT_EQ(calls[0].address(1), b.ipar.data());
    EXPECT_EQ(calls[0].address(2), b.ipar.data() + 1);
    EXPECT_EQ(calls[0].address(4), b.in[0].data());
    EXPECT_EQ(calls[0].address(5), b.out[0].data());
    EXPECT_EQ(calls[0].address(6), b.z.data());
    // Each input is scaled by 0.5, which shows that the kernel's result reaches the output
    // unchanged.
    EXPECT_EQ(b.out[0], (std::vector<double>{0.5, 1.0, 1.5}));
    kernel_calls().clear();
    for (int job : {0, 2, 3, 4, 5, 6}) call(int_symb, b, job);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace vexil::test
