// stockbits, stockbit, destockbit and inserzerovec: packing order, signed
// readings, the lead-in values, the diagnostic line, unpacking by event
// input, and widths at and past the 32-bit word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_harness.h"

namespace vexil::test {
namespace {

// One packing entry: b bits a symbol, Q symbols a word, optional lead-in
// values; z = (count, word, lead-in counter).
BlockData packer(int bits, int per_word, std::vector<int> lead_in = {}, double counter = 0) {
    BlockData b;
    b.ipar = {bits, per_word};
    b.ipar.insert(b.ipar.end(), lead_in.begin(), lead_in.end());
    b.z = {0, 0, counter};
    b.in = {{0}};
    b.outputs({1});
    return b;
}

std::vector<double> feed(const char *name, BlockData &b, std::vector<double> symbols) {
    std::vector<double> shown;
    for (double s : symbols) {
        b.in[0][0] = s;
        call(arglist_block(name), b, VEXIL_JOB_OUTPUTS);
        shown.push_back(b.out[0][0]);
    }
    return shown;
}

TEST(Stockbits, PacksLeastSignificantSymbolFirstAndReadsTheWordSigned) {
    BlockData b = packer(2, 3);
    EXPECT_EQ(feed("stockbits", b, {1, 2, 3}),
              (std::vector<double>{kUntouched, kUntouched, 57 - 64}));
    EXPECT_EQ(b.z, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(feed("stockbits", b, {1, 2, 1}), (std::vector<double>{-7, -7, 25}));
    // Only the low b bits of a symbol count: 5 contributes 1.
    EXPECT_EQ(feed("stockbits", b, {5, 0, 0}), (std::vector<double>{25, 25, 1}));
}

TEST(Stockbits, SingleBitWordsShowEachBit) {
    BlockData b = packer(1, 1);
    EXPECT_EQ(feed("stockbits", b, {1, 0, 1, 3}), (std::vector<double>{1, 0, 1, 1}));
}

TEST(Stockbits, LeadInValuesHideTheFirstWords) {
    // Q = 2, counter 2, lead-in (100, 200): 200, 100, 100, then the second
    // completed word (3 + 0 * 4 = 3 at b = 2) at the fourth call.
    BlockData b = packer(2, 2, {100, 200}, 2);
    EXPECT_EQ(feed("stockbits", b, {1, 0, 3, 0}), (std::vector<double>{200, 100, 100, 3}));
    EXPECT_EQ(b.z[2], 0);
}

TEST(Stockbits, LeadInCounterThatNamesNoValueShowsTheWords) {
    // Counters below 1, or past the lead-in list, would read outside the
    // integer parameters.
    for (double counter : {-1.0, -1e9, 0.5, 5.0, 1e9}) {
        BlockData b = packer(2, 1, {100, 200}, counter);
        EXPECT_EQ(feed("stockbits", b, {3})[0], -1) << counter;
    }
}

TEST(Stockbits, EntriesShareTheLeadInCounter) {
    BlockData b;
    b.ipar = {1, 1, 1, 1, 7};  // two entries of one bit, lead-in (7)
    b.z = {0, 0, 0, 0, 1};
    b.in = {{1, 0}};
    b.outputs({2});
    call(arglist_block("stockbits"), b, VEXIL_JOB_OUTPUTS);
    // Entry 0 completes and counts the lead-in down to 0 before entry 1.
    EXPECT_EQ(b.out[0], (std::vector<double>{1, 0}));
}

TEST(Stockbits, FullWordWidthsStayDefined) {
    // 8 x 4 bits: the top symbol reaches bit 31 and the word is negative.
    BlockData b = packer(8, 4);
    EXPECT_EQ(feed("stockbits", b, {0x78, 0x56, 0x34, 0x12}).back(), 0x12345678);
    EXPECT_EQ(feed("stockbits", b, {0xFF, 0xFF, 0xFF, 0xFF}).back(), -1);
    BlockData whole = packer(32, 1);
    EXPECT_EQ(feed("stockbits", whole, {-5, 2147483647.0, 1e12}),
              (std::vector<double>{-5, 2147483647.0, 2147483647.0}));
    // 6 x 8 = 48 bits: fields past bit 31 drop out of the word.
    BlockData wide = packer(8, 6);
    EXPECT_EQ(feed("stockbits", wide, {1, 0, 0, 0, 9, 9}).back(), 1);
}

TEST(Stockbit, WritesEveryCompletedWordToStandardError) {
    BlockData b;
    b.ipar = {2, 3};
    b.z = {0, 0};
    b.in = {{0}};
    b.outputs({1});
    testing::internal::CaptureStderr();
    const std::vector<double> shown = feed("stockbit", b, {1, 2, 3, 1, 2, 1});
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "stockbit y=-7.000000\nstockbit y=25.000000\n");
    EXPECT_EQ(shown.back(), 25);
}

TEST(Packers, ActOnOutputJobOnly) {
    for (const char *name : {"stockbits", "stockbit"}) {
        BlockData b = packer(1, 1);
        for (int job : {0, 2, 3, 4, 5, 6}) call(arglist_block(name), b, job);
        EXPECT_EQ(b.out[0][0], kUntouched) << name;
        EXPECT_EQ(b.z, (std::vector<double>{0, 0, 0})) << name;
    }
}

// destockbit: (b, Q) for one entry, z = the remaining bits.
BlockData unpacker(int bits, int per_word) {
    BlockData b;
    b.ipar = {bits, per_word};
    b.z = {0};
    b.in = {{0}};
    b.outputs({1});
    return b;
}

void load(BlockData &b, double word, int nevprt = 1) {
    b.in[0][0] = word;
    b.nevprt = nevprt;
    call(arglist_block("destockbit"), b, VEXIL_JOB_STATE_UPDATE);
}

double unload(BlockData &b, int nevprt = 2) {
    b.nevprt = nevprt;
    call(arglist_block("destockbit"), b, VEXIL_JOB_OUTPUTS);
    return b.out[0][0];
}

TEST(Destockbit, UnloadsSignedFieldsLeastSignificantFirst) {
    for (double word : {57.0, -7.0}) {  // -7 has the same low six bits
        BlockData b = unpacker(2, 3);
        load(b, word);
        EXPECT_EQ(b.z[0], 57) << word;
        std::vector<double> fields;
        for (int k = 0; k < 3; ++k) fields.push_back(unload(b, k == 1 ? 3 : 2));
        EXPECT_EQ(fields, (std::vector<double>{1, -2, -1})) << word;
    }
}

TEST(Destockbit, ActsOnlyOnItsJobAndEventPairs) {
    BlockData b = unpacker(2, 3);
    load(b, 57, 2);  // state update from event input 2: no load
    EXPECT_EQ(b.z[0], 0);
    b.z[0] = 57;
    EXPECT_EQ(unload(b, 1), kUntouched);  // output job from event input 1
    EXPECT_EQ(b.z[0], 57);
    for (int job : {0, 3, 4, 5, 6}) {
        b.nevprt = 3;
        call(arglist_block("destockbit"), b, job);
    }
    EXPECT_EQ(b.out[0][0], kUntouched);
    EXPECT_EQ(b.z[0], 57);
}

TEST(Destockbit, FullWordWidthsStayDefined) {
    BlockData whole = unpacker(32, 1);
    load(whole, -123456);
    EXPECT_EQ(whole.z[0], -123456);
    EXPECT_EQ(unload(whole), -123456);
    EXPECT_EQ(whole.z[0], -1) << "a 32-bit shift of a negative word leaves the sign";
    BlockData quarters = unpacker(8, 4);
    load(quarters, -1);
    EXPECT_EQ(unload(quarters), -1);
    EXPECT_EQ(quarters.z[0], -1);
    BlockData wide = unpacker(40, 2);
    load(wide, 1e300);
    EXPECT_EQ(unload(wide), 2147483647.0);
    EXPECT_EQ(wide.z[0], 0);
}

// The two's-complement value of the low b bits of x (b >= 2), or the bit
// itself for b = 1.
double low_bits_signed(long x, int bits) {
    const long size = 1L << bits;
    const long v = x & (size - 1);
    return static_cast<double>(bits >= 2 && v >= size / 2 ? v - size : v);
}

TEST(BitPackingRoundTrip, WordsFromStockbitsComeBackFromDestockbit) {
    struct Case { int bits, per_word; };
    const Case cases[] = {{1, 8}, {2, 3}, {3, 5}, {4, 8}, {8, 4}, {5, 6}, {16, 2}, {32, 1}};
    for (const Case &c : cases) {
        BlockData pack = packer(c.bits, c.per_word);
        BlockData unpack = unpacker(c.bits, c.per_word);
        std::vector<double> symbols;
        for (int k = 0; k < c.per_word; ++k)
            symbols.push_back(low_bits_signed(37 * k + 11, c.bits));
        const double word = feed("stockbits", pack, symbols).back();
        load(unpack, word);
        for (int k = 0; k < c.per_word; ++k)
            EXPECT_EQ(unload(unpack), symbols[static_cast<size_t>(k)])
                << "b=" << c.bits << " Q=" << c.per_word << " field " << k;
    }
}

TEST(Inserzerovec, CopiesAndPadsWithZerosAtEveryJob) {
    for (int job : {1, 2, 5}) {
        BlockData b;
        b.in = {{4, 5, 6}};
        b.outputs({5});
        call(record_block("inserzerovec"), b, job);
        EXPECT_EQ(b.out[0], (std::vector<double>{4, 5, 6, 0, 0})) << job;
    }
    BlockData same;
    same.in = {{4, 5}};
    same.outputs({2});
    call(record_block("inserzerovec"), same, 1);
    EXPECT_EQ(same.out[0], (std::vector<double>{4, 5}));
}

TEST(Inserzerovec, LongerInputIsCutToTheOutput) {
    BlockData b;
    b.in = {{1, 2, 3, 4, 5}};
    b.outputs({3});
    call(record_block("inserzerovec"), b, 1);
    EXPECT_EQ(b.out[0], (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace vexil::test
