// Records that do not hold what a block addresses, for every family.  A case
// is a block's sound record and a table of cuts of it: an array shorter than
// the layout its parameters give, a port missing or too small, a count or an
// index out of range.  The sound record must run without an error on every
// job that reads it, and give back what it took from the host; each cut must
// be refused on its jobs the way every block refuses a layout: the parameter
// error reported once, and no output, state, derivative or event date
// written, no line printed, nothing asked of the host.  Run under the
// sanitizers, a cut that is read or written past an array shows up as a
// report as well.
#ifndef VEXIL_TESTS_SUPPORT_LAYOUT_REFUSAL_H
#define VEXIL_TESTS_SUPPORT_LAYOUT_REFUSAL_H

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "block_harness.h"
#include "vexil_host_control.hpp"
#include "vexil_types.h"

namespace vexil::test {

// The code of a refused layout.
constexpr int kLayoutRefused = VEXIL_ERROR_PARAMETER;

enum class Form { record, arglist };

using Spoil = std::function<void(BlockData &)>;

// One way of spoiling the sound record, and the jobs on which it is
// refused (none listed: every job of its case).
struct Cut {
    std::string what;
    Spoil apply;
    std::vector<int> jobs;

    Cut(std::string w, Spoil f) : what(std::move(w)), apply(std::move(f)) {}
    Cut(int job, std::string w, Spoil f) : what(std::move(w)), apply(std::move(f)), jobs{job} {}
    Cut(std::string w, std::vector<int> on, Spoil f)
        : what(std::move(w)), apply(std::move(f)), jobs(std::move(on)) {}
};

// The sound record, as a value or as a function that makes it.
struct SoundRecord {
    std::function<BlockData()> make;

    SoundRecord(BlockData b) : make([b = std::move(b)] { return b; }) {}
    template <class F>
        requires std::convertible_to<std::invoke_result_t<F>, BlockData>
    SoundRecord(F f) : make(std::move(f)) {}
};

struct RefusalCase {
    const char *block;
    Form form;
    std::vector<int> jobs;  // the jobs on which the block reads its record
    SoundRecord sound;
    std::vector<Cut> cuts;
};

inline void call_block(const RefusalCase &c, BlockData &b, int job) {
    if (c.form == Form::record) {
        call(record_block(c.block), b, job);
    } else {
        call(arglist_block(c.block), b, job);
    }
}

// Called before each call, and after each refused one with the cut: lets a
// family check its faked services (no graphics call, no kernel call).
struct RefusalHooks {
    std::function<void()> before = [] {};
    std::function<void(const RefusalCase &, const Cut &)> after_refusal =
        [](const RefusalCase &, const Cut &) {};
};

inline void expect_sound_record_accepted(const RefusalCase &c, const RefusalHooks &hooks = {}) {
    for (int job : c.jobs) {
        SCOPED_TRACE(std::string(c.block) + " job " + std::to_string(job) + ": sound record");
        BlockData b = c.sound.make();
        host::reset();
        hooks.before();
        // Blocks with a diagnostic line print it on a sound call.
        testing::internal::CaptureStderr();
        call_block(c, b, job);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(host::error_codes().empty());
        EXPECT_EQ(host::allocation_counts().bytes_held, 0u);
    }
}

inline void expect_cut_refused(const RefusalCase &c, const Cut &cut, int job,
                               const RefusalHooks &hooks) {
    SCOPED_TRACE(std::string(c.block) + " job " + std::to_string(job) + ": " + cut.what);
    BlockData b = c.sound.make();
    cut.apply(b);
    const BlockData before = b;
    host::reset();
    hooks.before();
    testing::internal::CaptureStderr();
    call_block(c, b, job);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host::error_codes(), (std::vector<int>{kLayoutRefused}));
    EXPECT_EQ(b.z, before.z);
    EXPECT_EQ(b.x, before.x);
    EXPECT_EQ(b.xd, before.xd);
    EXPECT_EQ(b.out, before.out);
    EXPECT_EQ(b.evout, before.evout);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(b.work, nullptr);
    const host::AllocationCounts counts = host::allocation_counts();
    EXPECT_EQ(counts.allocations + counts.failed_allocations, 0) << "nothing asked of the host";
    hooks.after_refusal(c, cut);
}

inline void expect_cuts_refused(const RefusalCase &c, const RefusalHooks &hooks = {}) {
    for (const Cut &cut : c.cuts)
        for (int job : cut.jobs.empty() ? c.jobs : cut.jobs) expect_cut_refused(c, cut, job, hooks);
}

inline void expect_layout_checked(const std::vector<RefusalCase> &cases,
                                  const RefusalHooks &hooks = {}) {
    for (const RefusalCase &c : cases) {
        expect_sound_record_accepted(c, hooks);
        expect_cuts_refused(c, hooks);
    }
    host::reset();
}

}  // namespace vexil::test

#endif
