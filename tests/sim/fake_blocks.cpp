// Recording blocks for the simulator's tests (a library of their own, loaded
// by path as a host loads libvexil_c).
//
//   rec_block (record) / rec_args (argument list): record each call; at
//     job 1 every output entry becomes the block's call count plus input 1's
//     first entry (if any); at job 3 event output k gets rpar[k] (a delay,
//     or for rec_args an absolute date) for k < nrpar, the rest untouched.
//   fake_oscillator (argument list): x0' = x1, x1' = -x0; output x0.
//   fake_integrator (argument list): x' = u; output x.
//   fake_fail (record): at job 1, once get_scicos_time() >= rpar[0], reports
//     error ipar[1] through set_block_error.
//   fake_keep (record): at job 4 takes 64 bytes of host scratch memory and
//     never gives them back.
#include <mutex>
#include <vector>

#include "fake_blocks.h"
#include "vexil_host.h"
#include "vexil_types.h"

namespace {

std::mutex log_mutex;
std::vector<FakeCall> log_calls;

void record(int id, int flag, int nevprt, double t) {
    std::lock_guard<std::mutex> lock(log_mutex);
    log_calls.push_back(FakeCall{id, flag, nevprt, t, get_scicos_time()});
}

}  // namespace

extern "C" {

VEXIL_API int fake_call_count(void) {
    std::lock_guard<std::mutex> lock(log_mutex);
    return static_cast<int>(log_calls.size());
}

VEXIL_API FakeCall fake_call(int i) {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log_calls.at(static_cast<std::size_t>(i));
}

VEXIL_API void fake_calls_clear(void) {
    std::lock_guard<std::mutex> lock(log_mutex);
    log_calls.clear();
}

VEXIL_API void rec_block(scicos_block *block, int flag) {
    record(block->ipar[0], flag, block->nevprt, get_scicos_time());
    if (flag == 1) {
        int calls = 0;
        {
            std::lock_guard<std::mutex> lock(log_mutex);
            for (const FakeCall &c : log_calls) calls += c.id == block->ipar[0] && c.flag == 1;
        }
        const double in = block->nin > 0 ? block->inptr[0][0] : 0.0;
        for (int p = 0; p < block->nout; ++p)
            for (int i = 0; i < block->outsz[p]; ++i) block->outptr[p][i] = calls + in;
    }
    if (flag == 3)
        for (int k = 0; k < block->nevout && k < block->nrpar; ++k) block->evout[k] = block->rpar[k];
}

VEXIL_API void rec_args(SCICOS_ARGLIST_PARAMS) {
    record(ipar[0], *flag, *nevprt, *t);
    if (*flag == 1)
        for (int p = 0; p < *nout; ++p)
            for (int i = 0; i < outsz[p]; ++i) outptr[p][i] = *t;
    if (*flag == 3)
        for (int k = 0; k < *ntvec && k < *nrpar; ++k) tvec[k] = rpar[k];
}

VEXIL_API void fake_oscillator(SCICOS_ARGLIST_PARAMS) {
    if (*flag == 0) {
        xd[0] = x[1];
        xd[1] = -x[0];
    }
    if (*flag == 1) outptr[0][0] = x[0];
}

VEXIL_API void fake_integrator(SCICOS_ARGLIST_PARAMS) {
    if (*flag == 0) xd[0] = inptr[0][0];
    if (*flag == 1) outptr[0][0] = x[0];
}

VEXIL_API void fake_fail(scicos_block *block, int flag) {
    if (flag == 1 && get_scicos_time() >= block->rpar[0]) set_block_error(block->ipar[1]);
}

VEXIL_API void fake_keep(scicos_block *block, int flag) {
    if (flag == 4) *block->work = scicos_malloc(64);
}
}
