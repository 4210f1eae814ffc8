// Every scope refuses a record that does not hold what its parameters
// address, before it draws anything: the head and title, the plotting area
// and abscissae, the sample buffer with its write index, and the inputs.
// Counts that ask for more than the record holds (np = INT_MAX, nc * np
// beyond the int range) are refused instead of drawn.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "block_harness.h"
#include "layout_refusal.h"
#include "fake_graphics.h"
#include "scope_params.h"

namespace vexil::test {
namespace {

constexpr int kInit = VEXIL_JOB_INIT;
constexpr int kUpdate = VEXIL_JOB_STATE_UPDATE;

using Doubles = std::vector<double>;

// Slots of the shared head the cuts change.
constexpr int kThird = 2, kTenth = 9, kTitleLength = 11;

// nc = 2 curves of np = 3 points; the write index at the last sample, so
// that a state update would store and redraw.
BlockData memoscope_record() {
    ScopeParams p;
    p.third = 2, p.tenth = 3;
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = {0, 1, -1, 1, 0.1, 0.2, 0.3};
    b.z.assign(7, 0.0);
    b.z[6] = 5.0;
    b.in = {{0.5}};
    return b;
}

BlockData vectomemoscope_record() {
    BlockData b = memoscope_record();
    b.z.clear();
    b.in = {{1, 2, 3, 4, 5, 6}};
    return b;
}

BlockData scoxyvec_record() {
    ScopeParams p;
    p.tenth = 3;
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = {-1, 1, -1, 1};
    b.in = {{1, 2, 3}, {4, 5, 6}};
    return b;
}

// N = 3 points, the index at the last one.
BlockData scopxyz_record() {
    ScopeParams p;
    p.third = 3, p.tenth = 2, p.options = 4;
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = {-1, 1, -1, 1, -1, 1, 35, 45};
    b.z.assign(10, 0.0);
    b.z[9] = 2.0;
    b.in = {{1}, {2}, {3}};
    return b;
}

BlockData vectorscope_record() {
    ScopeParams p;
    p.tenth = 3;
    BlockData b;
    b.ipar = p.ipar();
    b.rpar = {0, 1, -1, 1, 0.1, 0.2, 0.3};
    b.z.assign(3, 0.0);
    b.in = {{1, 2, 3}};
    return b;
}

Cut set_ipar(int job, const char *what, int slot, int value) {
    return {job, what, [slot, value](BlockData &b) { b.ipar[static_cast<std::size_t>(slot)] = value; }};
}
Cut cut(int job, const char *what, std::function<void(BlockData &)> f) {
    return {job, what, std::move(f)};
}

// What every scope reads of its head at both jobs: the head itself, the
// title's codes, and the plotting area.
std::vector<Cut> head_cuts(std::size_t plot_area) {
    std::vector<Cut> cuts;
    for (int job : {kInit, kUpdate}) {
        cuts.push_back(cut(job, "ipar without the title length",
                           [](BlockData &b) { b.ipar.resize(11); }));
        cuts.push_back(cut(job, "title codes cut short", [](BlockData &b) { b.ipar.resize(15); }));
        cuts.push_back(set_ipar(job, "title length beyond the codes", kTitleLength, 40));
        cuts.push_back(cut(job, "plotting area cut short",
                           [plot_area](BlockData &b) { b.rpar.resize(plot_area - 1); }));
    }
    return cuts;
}

std::vector<Cut> plus(std::vector<Cut> cuts, std::vector<Cut> more) {
    for (Cut &c : more) cuts.push_back(std::move(c));
    return cuts;
}

std::vector<RefusalCase> scope_cases() {
    return {
        {"memoscope", Form::arglist, {kInit, kUpdate}, memoscope_record,
         plus(head_cuts(4),
              {
                  cut(kUpdate, "z without the write index", [](BlockData &b) { b.z.resize(6); }),
                  cut(kUpdate, "abscissae cut short", [](BlockData &b) { b.rpar.resize(6); }),
                  set_ipar(kUpdate, "no curve", kThird, 0),
                  set_ipar(kUpdate, "negative curve count", kThird, -1),
                  set_ipar(kUpdate, "no point", kTenth, 0),
                  set_ipar(kUpdate, "np = INT_MAX", kTenth, INT_MAX),
                  cut(kUpdate, "nc * np beyond the int range",
                      [](BlockData &b) { b.ipar[kThird] = INT_MAX, b.ipar[kTenth] = 4; }),
                  cut(kUpdate, "no input", [](BlockData &b) { b.in.clear(); }),
                  cut(kUpdate, "empty input", [](BlockData &b) { b.in[0].clear(); }),
              })},
        {"vectomemoscope", Form::arglist, {kInit, kUpdate}, vectomemoscope_record,
         plus(head_cuts(4),
              {
                  cut(kUpdate, "input shorter than nc * np",
                      [](BlockData &b) { b.in[0].resize(5); }),
                  cut(kUpdate, "abscissae cut short", [](BlockData &b) { b.rpar.resize(6); }),
                  set_ipar(kUpdate, "np = INT_MAX", kTenth, INT_MAX),
                  set_ipar(kUpdate, "nc = INT_MAX", kThird, INT_MAX),
                  set_ipar(kUpdate, "no curve", kThird, 0),
                  cut(kUpdate, "no input", [](BlockData &b) { b.in.clear(); }),
              })},
        {"scoxyvec", Form::arglist, {kInit, kUpdate}, scoxyvec_record,
         plus(head_cuts(4),
              {
                  cut(kUpdate, "ordinates shorter than np", [](BlockData &b) { b.in[1].resize(2); }),
                  cut(kUpdate, "abscissae shorter than np", [](BlockData &b) { b.in[0].resize(2); }),
                  cut(kUpdate, "no ordinate input", [](BlockData &b) { b.in.resize(1); }),
                  set_ipar(kUpdate, "np = INT_MAX", kTenth, INT_MAX),
                  set_ipar(kUpdate, "no point", kTenth, 0),
              })},
        {"scopxyz", Form::arglist, {kInit, kUpdate}, scopxyz_record,
         plus(head_cuts(8),
              {
                  cut(kInit, "z without the write index", [](BlockData &b) { b.z.resize(9); }),
                  set_ipar(kInit, "N = INT_MAX", kThird, INT_MAX),
                  set_ipar(kInit, "no point", kThird, 0),
                  set_ipar(kUpdate, "negative point count", kThird, -5),
                  cut(kUpdate, "no z input", [](BlockData &b) { b.in.resize(2); }),
                  cut(kUpdate, "empty y input", [](BlockData &b) { b.in[1].clear(); }),
                  cut(kUpdate, "z of N points without the index",
                      [](BlockData &b) { b.z.resize(9); }),
              })},
        {"vectorscope", Form::arglist, {kInit, kUpdate}, vectorscope_record,
         plus(head_cuts(4),
              {
                  cut(kUpdate, "z shorter than np", [](BlockData &b) { b.z.resize(2); }),
                  cut(kUpdate, "abscissae cut short", [](BlockData &b) { b.rpar.resize(6); }),
                  cut(kUpdate, "input shorter than np", [](BlockData &b) { b.in[0].resize(2); }),
                  set_ipar(kUpdate, "np = INT_MAX", kTenth, INT_MAX),
                  cut(kUpdate, "no input", [](BlockData &b) { b.in.clear(); }),
              })},
    };
}

TEST(ScopeLayout, RecordsThatCannotHoldTheirParametersAreRefusedBeforeAnyDrawing) {
    RefusalHooks hooks;
    hooks.before = [] { reset_fake_graphics(0); };
    hooks.after_refusal = [](const RefusalCase &c, const Cut &) {
        // The vector scope chooses its driver on every call, before it reads
        // its record; nothing else may reach the window.
        const std::vector<std::string> expected =
            std::string(c.block) == "vectorscope" ? std::vector<std::string>{"dr1 xsetdr Rec"}
                                                  : std::vector<std::string>{};
        EXPECT_EQ(fake_graphics().lines(), expected);
    };
    expect_layout_checked(scope_cases(), hooks);
}

}  // namespace
}  // namespace vexil::test
