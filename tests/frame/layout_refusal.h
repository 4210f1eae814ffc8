// Records that do not hold what a block addresses.  A case is a block's
// sound record and a table of cuts of it: an array shorter than the layout
// its parameters give, a port missing or too small, a count or an index out
// of range.  The sound record must run without an error on every job that
// reads it; each cut must be refused on its job the way every block refuses
// a layout: the parameter error reported once, and no output, no state and
// no event date written.  Run under the sanitizers, a cut that is read or
// written past an array shows up as a report as well.
#ifndef VEXIL_TESTS_FRAME_LAYOUT_REFUSAL_H
#define VEXIL_TESTS_FRAME_LAYOUT_REFUSAL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "block_harness.h"
#include "vexil_host_control.hpp"

namespace vexil::test {

// The parameter error of a refused layout.
constexpr int kLayoutRefused = VEXIL_ERROR_PARAMETER;

enum class Form { record, arglist };

struct Cut {
    int job;
    std::string what;
    std::function<void(BlockData &)> apply;
};

struct RefusalCase {
    const char *block;
    Form form;
    std::vector<int> jobs;  // the jobs on which the block reads its record
    std::function<BlockData()> sound;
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
        BlockData b = c.sound();
        host::reset();
        hooks.before();
        call_block(c, b, job);
        EXPECT_TRUE(host::error_codes().empty()) << c.block << " job " << job;
    }
}

inline void expect_cuts_refused(const RefusalCase &c, const RefusalHooks &hooks = {}) {
    for (const Cut &cut : c.cuts) {
        SCOPED_TRACE(std::string(c.block) + " job " + std::to_string(cut.job) + ": " + cut.what);
        BlockData b = c.sound();
        cut.apply(b);
        const BlockData before = b;
        host::reset();
        hooks.before();
        call_block(c, b, cut.job);
        EXPECT_EQ(host::error_codes(), (std::vector<int>{kLayoutRefused}));
        EXPECT_EQ(b.z, before.z);
        EXPECT_EQ(b.x, before.x);
        EXPECT_EQ(b.out, before.out);
        EXPECT_EQ(b.evout, before.evout);
        EXPECT_EQ(b.work, nullptr);
        const host::AllocationCounts counts = host::allocation_counts();
        EXPECT_EQ(counts.allocations + counts.failed_allocations, 0);
        hooks.after_refusal(c, cut);
    }
}

inline void expect_layout_checked(const std::vector<RefusalCase> &cases,
                                  const RefusalHooks &hooks = {}) {
    for (const RefusalCase &c : cases) {
        expect_sound_record_accepted(c, hooks);
        expect_cuts_refused(c, hooks);
    }
}

}  // namespace vexil::test

#endif
