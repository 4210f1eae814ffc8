// Every PLL block refuses a record that does not hold what its parameters
// address, and writes nothing then.  The sound records are set so that the
// job would write (a phase past its threshold, a divider at its modulus),
// so that an output or event date written before the refusal shows.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "block_harness.h"
#include "layout_refusal.h"

namespace vexil::test {
namespace {

constexpr int kOutputs = VEXIL_JOB_OUTPUTS;
constexpr int kDates = VEXIL_JOB_EVENT_DATES;
constexpr int kUpdate = VEXIL_JOB_STATE_UPDATE;
constexpr int kReinit = VEXIL_JOB_REINIT;
constexpr int kInit = VEXIL_JOB_INIT;

using Doubles = std::vector<double>;

// vco: h, w0, Kv, step, saturation pair, noise pair; both event outputs on
// (M = 2); the phase 10 is past both thresholds.
BlockData vco_record() {
    // The first four values of rpar are in use at once; the saturation pair at rpar[4] and the
    // noise pair at rpar[6] only matter when their flags in ipar are set.
    BlockData b;
    b.rpar = {0.1, 1.0, 2.0, 1.0, 1.0, 1.0, 0.0, 0.0};
    // ipar[0] = 1 takes the step from input 1, ipar[1] turns on saturation, ipar[2] is M and
    // ipar[3] turns on noise. All but M start at 0, and some cuts set one of them so that a field
    // the plain record can do without becomes necessary.
    b.ipar = {0, 0, 2, 0};
    b.z = {0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 0.0};
    b.in = {{0.5}, {1.0}};
    b.outputs({1});
    b.event_outputs(2);
    return b;
}

// The phase arrives on input 0 here, not in the state as for vco. With ipar[0] = 0 the single
// input is enough; the last cut sets it to 1, which calls for an input 1 that the record never
// had.
BlockData vcoevt_record() {
    BlockData b;
    b.rpar = {0.1, 1.0};
    b.ipar = {0};
    b.z = {0.0, 0.0};
    b.in = {{5.0}};
    b.event_outputs(1);
    return b;
}

// Two channels, both edges in: the detectors set and the reset is dated.
BlockData cpf_record() {
    BlockData b;
    // For outputs of size 1 the state is one SA value followed by one SB value, so cutting z to 1
    // takes away SB.
    b.z = {0.0, 0.0};
    b.nevprt = 1;
    b.outputs({1, 1});
    return b;
}

BlockData cpft_record() {
    BlockData b;
    b.rpar = {0.5, 0.5};
    // Two channels make three vectors of two: SA in z[0] and z[1], SB in z[2] and z[3], SC in z[4]
    // and z[5]. Cutting z to 5 therefore loses only the SC value of the last channel.
    b.z.assign(6, 1.0);
    b.z[4] = b.z[5] = 0.0;  // no reset pending
    b.nevprt = 3;
    b.outputs({2, 2});
    b.event_outputs(2);
    return b;
}

BlockData pompecharge_record() {
    BlockData b;
    // C1, C2 and C3 follow each other, two values each. Cutting rpar to 5 leaves C1 and C2 whole
    // and C3 with a value for the first channel only.
    b.rpar = {1, 1, 2, 2, 0, 0};
    b.ipar = {1};
    b.in = {{1, 0}, {0, 1}};
    b.outputs({2});
    return b;
}

BlockData pfd_record() {
    BlockData b;
    b.rpar = {1, 1, 2, 2, 0, 0};
    b.ipar = {1};
    // Only SA and SB are kept, two values each. UP and DOWN live in a scratch area during the job,
    // so z is shorter than the five vectors of pfdt.
    b.z.assign(4, 0.0);
    b.nevprt = 1;
    b.outputs({2});
    return b;
}

BlockData pfdt_record() {
    BlockData b;
    // Q comes first, then C1, C2 and C3, two values each. Cutting rpar to 7 shortens C3, while
    // cutting it to 1 already leaves Q without its second channel.
    b.rpar = {0.5, 0.5, 1, 1, 2, 2, 0, 0};
    b.ipar = {1};
    // Five vectors of two channels: SA, SB, UP, DOWN and SC. The first four values set below are
    // SA and SB for both channels; SC stays 0.
    b.z.assign(10, 0.0);
    b.z[0] = b.z[1] = b.z[2] = b.z[3] = 1.0;  // both flip-flops high
    b.nevprt = 3;
    b.outputs({2});
    b.event_outputs(2);
    return b;
}

BlockData pevtdly_record() {
    BlockData b;
    b.rpar = {1.0};
    b.z = {0.0};
    b.in = {{0.5}};
    // The cut to two event outputs must be refused, so three is the fewest that this block
    // accepts.
    b.event_outputs(3);
    return b;
}

// Arglist dividers: the count is one short of the modulus.
BlockData divider_record(bool with_input) {
    // Serves both dividers. Only divprogr reads an offset from an input, so diviseur is built
    // without one and has no input cuts in its case.
    BlockData b;
    b.rpar = {0.25};
    b.ipar = {2};
    b.z = {1.0};
    if (with_input) b.in = {{0.0}};
    b.t = 1.0;
    b.event_outputs(1);
    return b;
}

BlockData diva_record() {
    BlockData b;
    // ipar holds the limit of the count and z the counter. There is no rpar at all, so this block
    // has no delay to cut.
    b.ipar = {1};
    b.z = {0.0};
    b.nevprt = 1;
    b.outputs({1});
    return b;
}

// Both counters one short: the job dates output 2, the last one.
BlockData cclck_record() {
    BlockData b;
    b.rpar = {0.25};
    // The moduli are 2 and 3 and the counters below stand at 1 and 2. Since output 2 is the one
    // dated, a record with two event outputs has no place for the date and must be refused.
    b.ipar = {2, 3};
    b.z = {1.0, 2.0};
    b.event_outputs(3);
    return b;
}

// Order 3, auxiliary output on output 1.
BlockData mash_record() {
    BlockData b;
    b.rpar = {1.0};
    // Route, order and offset. Route 1 sends the first auxiliary buffer to output 1, which is why
    // the cut that removes that port must be refused; order 3 needs all six values of z.
    b.ipar = {1, 3, 1};
    b.z.assign(6, 0.0);
    b.in = {{0.25, -0.5, 0.75}};
    b.outputs({3, 3});
    return b;
}

// The input has three elements, so operators that read one parameter per element need three, and
// lcmodulo needs six. A caller passes an empty list for the array its operator does not use.
BlockData modulo_record(Doubles rpar, std::vector<int> ipar) {
    BlockData b;
    b.rpar = std::move(rpar);
    b.ipar = std::move(ipar);
    b.in = {{5.0, -3.0, 9.0}};
    b.outputs({3});
    return b;
}

// Cuts every block with ports shares.
Cut no_inputs(int job) { return {job, "no input port", [](BlockData &b) { b.in.clear(); }}; }
Cut no_outputs(int job) { return {job, "no output port", [](BlockData &b) { b.out.clear(); }}; }
// Ties one change of the record to the job that must refuse it. The job matters because a block
// can need less in one job than in another: vco is tried with 6 values of z for the outputs, 5 for
// the event dates and 3 for the state update.
Cut shorter(int job, const char *what, std::function<void(BlockData &)> f) {
    return {job, what, std::move(f)};
}

// Each entry gives the block's name, its calling form, a list of jobs, the builder of its sound
// record and the cuts. Most cuts stop one element short of what is needed, as a check that is off
// by one would let exactly that record through. When a record gains a field, its cut sizes have to
// follow: rpar of 5 in vco, for example, holds the first half of the saturation pair.
std::vector<RefusalCase> oscillator_and_detector_cases() {
    return {
        {"vco", Form::record, {kOutputs, kDates, kUpdate}, vco_record,
         {
             shorter(kOutputs, "rpar below the step", [](BlockData &b) { b.rpar.resize(3); }),
             shorter(kOutputs, "saturation without its pair",
                     [](BlockData &b) { b.ipar[1] = 1, b.rpar.resize(5); }),
             shorter(kOutputs, "noise without its pair",
                     [](BlockData &b) { b.ipar[3] = 1, b.rpar.resize(7); }),
             shorter(kOutputs, "ipar of 3", [](BlockData &b) { b.ipar.resize(3); }),
             shorter(kOutputs, "z of 6", [](BlockData &b) { b.z.resize(6); }),
             no_inputs(kOutputs),
             shorter(kOutputs, "empty output", [](BlockData &b) { b.out[0].clear(); }),
             shorter(kUpdate, "z of 3", [](BlockData &b) { b.z.resize(3); }),
             shorter(kDates, "one event output with M set",
                     [](BlockData &b) { b.evout.resize(1); }),
             shorter(kDates, "no event output", [](BlockData &b) { b.evout.clear(); }),
             shorter(kDates, "step from a missing input 1",
                     [](BlockData &b) { b.ipar[0] = 1, b.in.resize(1); }),
             shorter(kDates, "step from an empty input 1",
                     [](BlockData &b) { b.ipar[0] = 1, b.in[1].clear(); }),
             shorter(kDates, "z of 5", [](BlockData &b) { b.z.resize(5); }),
         }},
        {"vcoevt", Form::record, {kDates}, vcoevt_record,
         {
             shorter(kDates, "rpar of 1", [](BlockData &b) { b.rpar.resize(1); }),
             shorter(kDates, "no ipar", [](BlockData &b) { b.ipar.clear(); }),
             shorter(kDates, "z of 1", [](BlockData &b) { b.z.resize(1); }),
             shorter(kDates, "no event output", [](BlockData &b) { b.evout.clear(); }),
             no_inputs(kDates),
             shorter(kDates, "empty phase input", [](BlockData &b) { b.in[0].clear(); }),
             shorter(kDates, "step from a missing input 1", [](BlockData &b) { b.ipar[0] = 1; }),
         }},
        {"cpf", Form::record, {kOutputs}, cpf_record,
         {
             shorter(kOutputs, "z of 1", [](BlockData &b) { b.z.resize(1); }),
             shorter(kOutputs, "no DOWN port", [](BlockData &b) { b.out.resize(1); }),
             shorter(kOutputs, "empty DOWN port", [](BlockData &b) { b.out[1].clear(); }),
         }},
        {"cpft", Form::record, {kOutputs, kDates}, cpft_record,
         {
             shorter(kOutputs, "no DOWN port", [](BlockData &b) { b.out.resize(1); }),
             shorter(kOutputs, "DOWN smaller than UP", [](BlockData &b) { b.out[1].resize(1); }),
             shorter(kOutputs, "z below three vectors", [](BlockData &b) { b.z.resize(5); }),
             shorter(kOutputs, "Q for one channel", [](BlockData &b) { b.rpar.resize(1); }),
             shorter(kDates, "one event output for two channels",
                     [](BlockData &b) { b.evout.resize(1); }),
             shorter(kDates, "no event output", [](BlockData &b) { b.evout.clear(); }),
         }},
        {"pompecharge", Form::record, {kInit, kOutputs, VEXIL_JOB_END}, pompecharge_record,
         {
             shorter(kOutputs, "no DOWN input", [](BlockData &b) { b.in.resize(1); }),
             shorter(kOutputs, "UP shorter than the output", [](BlockData &b) { b.in[0].resize(1); }),
             shorter(kInit, "C3 for one channel", [](BlockData &b) { b.rpar.resize(5); }),
             shorter(kOutputs, "no mode", [](BlockData &b) { b.ipar.clear(); }),
             no_outputs(kOutputs),
         }},
        {"pfd", Form::record, {kOutputs}, pfd_record,
         {
             shorter(kOutputs, "z below two vectors", [](BlockData &b) { b.z.resize(3); }),
             shorter(kOutputs, "C3 for one channel", [](BlockData &b) { b.rpar.resize(5); }),
             shorter(kOutputs, "no mode", [](BlockData &b) { b.ipar.clear(); }),
         }},
        {"pfdt", Form::record, {kOutputs, kDates}, pfdt_record,
         {
             shorter(kOutputs, "z below five vectors", [](BlockData &b) { b.z.resize(9); }),
             shorter(kOutputs, "C3 for one channel", [](BlockData &b) { b.rpar.resize(7); }),
             shorter(kOutputs, "no mode", [](BlockData &b) { b.ipar.clear(); }),
             shorter(kDates, "one event output for two channels",
                     [](BlockData &b) { b.evout.resize(1); }),
             shorter(kDates, "Q for one channel", [](BlockData &b) { b.rpar.resize(1); }),
             shorter(kDates, "z below five vectors", [](BlockData &b) { b.z.resize(9); }),
         }},
    };
}

// A builder that takes an argument is wrapped in a lambda, because the case wants one that can be
// called without any. The cuts remove whole arrays where a block reads a single value, and the
// last element where it reads several, such as the second counter of cclck or the sixth state
// value of mash.
std::vector<RefusalCase> counter_and_modulator_cases() {
    return {
        {"pevtdly", Form::record, {kDates}, pevtdly_record,
         {
             shorter(kDates, "no delay", [](BlockData &b) { b.rpar.clear(); }),
             shorter(kDates, "no toggle", [](BlockData &b) { b.z.clear(); }),
             shorter(kDates, "two event outputs", [](BlockData &b) { b.evout.resize(2); }),
             no_inputs(kDates),
             shorter(kDates, "empty phase input", [](BlockData &b) { b.in[0].clear(); }),
         }},
        {"divprogr", Form::arglist, {kDates}, [] { return divider_record(true); },
         {
             shorter(kDates, "no counter", [](BlockData &b) { b.z.clear(); }),
             shorter(kDates, "no delay", [](BlockData &b) { b.rpar.clear(); }),
             shorter(kDates, "no modulus", [](BlockData &b) { b.ipar.clear(); }),
             shorter(kDates, "no event output", [](BlockData &b) { b.evout.clear(); }),
             no_inputs(kDates),
             shorter(kDates, "empty offset input", [](BlockData &b) { b.in[0].clear(); }),
         }},
        {"diviseur", Form::arglist, {kDates}, [] { return divider_record(false); },
         {
             shorter(kDates, "no counter", [](BlockData &b) { b.z.clear(); }),
             shorter(kDates, "no delay", [](BlockData &b) { b.rpar.clear(); }),
             shorter(kDates, "no modulus", [](BlockData &b) { b.ipar.clear(); }),
             shorter(kDates, "no event output", [](BlockData &b) { b.evout.clear(); }),
         }},
        {"diva", Form::arglist, {kOutputs, kReinit}, diva_record,
         {
             no_outputs(kReinit),
             shorter(kReinit, "empty level output", [](BlockData &b) { b.out[0].clear(); }),
             no_outputs(kOutputs),
             shorter(kOutputs, "no counter", [](BlockData &b) { b.z.clear(); }),
             shorter(kOutputs, "no count limit", [](BlockData &b) { b.ipar.clear(); }),
         }},
        {"cclck", Form::arglist, {kDates}, cclck_record,
         {
             shorter(kDates, "one counter", [](BlockData &b) { b.z.resize(1); }),
             shorter(kDates, "one modulus", [](BlockData &b) { b.ipar.resize(1); }),
             shorter(kDates, "two event outputs", [](BlockData &b) { b.evout.resize(2); }),
             shorter(kDates, "no delay", [](BlockData &b) { b.rpar.clear(); }),
         }},
        {"mash", Form::record, {kOutputs}, mash_record,
         {
             shorter(kOutputs, "z below the third order's", [](BlockData &b) { b.z.resize(5); }),
             shorter(kOutputs, "no auxiliary port", [](BlockData &b) { b.out.resize(1); }),
             shorter(kOutputs, "main output shorter than the input",
                     [](BlockData &b) { b.out[0].resize(2); }),
             shorter(kOutputs, "auxiliary output shorter than the input",
                     [](BlockData &b) { b.out[1].resize(2); }),
             shorter(kOutputs, "no level", [](BlockData &b) { b.rpar.clear(); }),
             shorter(kOutputs, "ipar of 2", [](BlockData &b) { b.ipar.resize(2); }),
             no_inputs(kOutputs),
         }},
    };
}

// The input keeps its three elements while the output drops to two, so a block that takes its
// length from the input alone would write past the end of the output.
std::vector<Cut> modulo_port_cuts() {
    return {
        no_inputs(kOutputs),
        no_outputs(kOutputs),
        shorter(kOutputs, "output shorter than the input", [](BlockData &b) { b.out[0].resize(2); }),
    };
}

std::vector<RefusalCase> modulo_cases() {
    // Puts the shared port cuts first, then the given cuts, then the extra one. Most operators
    // pass an empty list and end up with four cuts; lcmodulo passes one more and has five.
    auto with = [](std::vector<Cut> cuts, Cut extra) {
        // The list is built anew on each call, so every case owns its cuts and the moves below
        // take nothing from another case.
        std::vector<Cut> all = modulo_port_cuts();
        for (Cut &c : cuts) all.push_back(std::move(c));
        all.push_back(std::move(extra));
        return all;
    };
    // fmoduloc has one modulus for all elements, so its record carries one and its cut removes it;
    // the others are cut to two of three. lcmodulo keeps three widths and then three counts: 3
    // values leave no count, and 5 lack only the last.
    return {
        {"fmodulo", Form::arglist, {kOutputs}, [] { return modulo_record({4, 4, 4}, {}); },
         with({}, shorter(kOutputs, "modulus for two elements",
                          [](BlockData &b) { b.rpar.resize(2); }))},
        {"fmodulob", Form::arglist, {kOutputs}, [] { return modulo_record({4, 4, 4}, {}); },
         with({}, shorter(kOutputs, "modulus for two elements",
                          [](BlockData &b) { b.rpar.resize(2); }))},
        {"fmoduloc", Form::arglist, {kOutputs}, [] { return modulo_record({4}, {}); },
         with({}, shorter(kOutputs, "no modulus", [](BlockData &b) { b.rpar.clear(); }))},
        {"imodulo", Form::arglist, {kOutputs}, [] { return modulo_record({}, {3, 3, 3}); },
         with({}, shorter(kOutputs, "width for two elements",
                          [](BlockData &b) { b.ipar.resize(2); }))},
        {"imodulob", Form::arglist, {kOutputs}, [] { return modulo_record({}, {3, 3, 3}); },
         with({}, shorter(kOutputs, "width for two elements",
                          [](BlockData &b) { b.ipar.resize(2); }))},
        {"lcmodulo", Form::arglist, {kOutputs},
         [] { return modulo_record({}, {4, 4, 4, 1, 1, 1}); },
         with({shorter(kOutputs, "widths without rotation counts",
                       [](BlockData &b) { b.ipar.resize(3); })},
              shorter(kOutputs, "last rotation count missing",
                      [](BlockData &b) { b.ipar.resize(5); }))},
    };
}

TEST(PllLayout, OscillatorsAndDetectorsRefuseWhatTheirRecordCannotHold) {
    expect_layout_checked(oscillator_and_detector_cases());
}

TEST(PllLayout, CountersAndModulatorsRefuseWhatTheirRecordCannotHold) {
    expect_layout_checked(counter_and_modulator_cases());
}

TEST(PllLayout, ModuloOperatorsRefuseWhatTheirRecordCannotHold) {
    expect_layout_checked(modulo_cases());
}

// Channel counts are the size of output 0: a record whose vectors are laid
// out for fewer channels than that is refused, and one laid out for more is
// not (the blocks read only the first n of each vector).
TEST(PllLayout, VectorBlocksMeasureTheirVectorsByOutputZero) {
    // The record is laid out for two channels, with 10 values of z and 8 of rpar. Three channels
    // would need 15 and 12, so the larger output alone makes it unsound.
    BlockData wide = pfdt_record();
    wide.outputs({3});
    host::reset();
    call(record_block("pfdt"), wide, kOutputs);
    EXPECT_EQ(host::error_codes(), (std::vector<int>{kLayoutRefused}));
    // No element may change, not even the first two, for which the record does hold parameters and
    // state.
    EXPECT_EQ(wide.out[0], Doubles(3, kUntouched));

    // One channel needs 5 values of z and 4 of rpar, and the record has more of both. The start of
    // each vector moves with n as well: SB is read from z[1] here, not from z[2].
    BlockData narrow = pfdt_record();
    narrow.outputs({1});
    host::reset();
    call(record_block("pfdt"), narrow, kOutputs);
    EXPECT_TRUE(host::error_codes().empty());
    // An empty error list alone would also fit a block that did nothing, so the written output
    // shows that the job really ran.
    EXPECT_NE(narrow.out[0][0], kUntouched);
}

// A scratch area whose byte count the host's int cannot express is a
// parameter the block refuses (-1), not an allocation that failed (-16):
// nothing is asked of the host.  The record claims counts far beyond its
// small arrays, which a block that refuses never reaches.
TEST(PllLayout, ScratchBeyondTheHostsByteCountIsRefusedWithoutAllocating) {
    // 2^31 bytes is one more than the largest int, 2147483647, so this is the smallest power of
    // two that goes over for two buffers of doubles.
    constexpr int kHuge = 1 << 27;  // 2 * 2^27 doubles = 2^31 bytes
    // State, parameters, inputs and outputs all point into this one array, so a stray write
    // through any of them shows in the final loop.
    double small[8] = {kUntouched, kUntouched, kUntouched, kUntouched,
                       kUntouched, kUntouched, kUntouched, kUntouched};
    double *ports[2] = {small, small};
    int sizes[2] = {kHuge, kHuge};
    int ipar[3] = {0, 2, 0};  // pfd: mode; mash: route 0, order 2, no offset
    void *work = nullptr;
    for (const char *name : {"pfd", "mash"}) {
        // The record is filled by hand because its counts have to exceed the arrays behind them.
        // Fields not set below are zero or null.
        scicos_block b{};
        b.type = 4;
        // The counts are what pfd needs for this n, two state vectors and three parameter vectors,
        // so the refusal comes from the size of the scratch area and not from a short record. Both
        // still fit an int: 3·2^27 is 402653184.
        b.nz = 2 * kHuge, b.z = small;
        b.nrpar = 3 * kHuge, b.rpar = small;
        b.nipar = 3, b.ipar = ipar;
        b.nin = 1, b.insz = sizes, b.inptr = ports;
        b.nout = 2, b.outsz = sizes, b.outptr = ports;
        b.nevprt = 1;
        b.work = &work;
        host::reset();
        record_block(name)(&b, kOutputs);
        EXPECT_EQ(host::error_codes(), (std::vector<int>{kLayoutRefused})) << name;
        const host::AllocationCounts counts = host::allocation_counts();
        // Failed requests are counted too, since a block that asked and was turned down would
        // otherwise look like one that never asked.
        EXPECT_EQ(counts.allocations + counts.failed_allocations, 0) << name;
        EXPECT_EQ(work, nullptr) << name;
        for (double v : small) EXPECT_EQ(v, kUntouched) << name;
    }
}

}  // namespace
}  // namespace vexil::test
