// Host services for blocks: scratch memory, error reporting and the current
// time, each kept per thread so that simulations in parallel threads do not
// see one another.
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "vexil_host_control.hpp"

namespace vexil::host {
namespace {

struct HostState {
    double time = 0.0;
    int failures_to_inject = 0;
    AllocationCounts counts;
    std::unordered_map<void *, std::size_t> live;  // address -> size
    std::vector<int> errors;
    void *last_allocation = nullptr;
};

HostState &state() {
    // One host state per thread: a sweep's simulations each see their own
    // time, errors and allocations, with no lock.
    thread_local HostState s;
    return s;
}

}  // namespace

void set_time(double t) { state().time = t; }
void fail_next_allocations(int k) { state().failures_to_inject = k > 0 ? k : 0; }
AllocationCounts allocation_counts() { return state().counts; }
void *last_allocation() { return state().last_allocation; }
std::vector<int> error_codes() { return state().errors; }
bool has_errors() { return !state().errors.empty(); }
const std::vector<int> &thread_error_codes() { return state().errors; }
void clear_errors() { state().errors.clear(); }

void reset() {
    HostState &s = state();
    for (auto &entry : s.live) std::free(entry.first);
    s = HostState{};
}

}  // namespace vexil::host

using vexil::host::state;

extern "C" {

void *scicos_malloc(int size) {
    auto &s = state();
    if (s.failures_to_inject > 0 || size <= 0) {
        if (s.failures_to_inject > 0) --s.failures_to_inject;
        ++s.counts.failed_allocations;
        return nullptr;
    }
    void *p = std::malloc(static_cast<std::size_t>(size));
    if (p == nullptr) {
        ++s.counts.failed_allocations;
        return nullptr;
    }
    s.live.emplace(p, static_cast<std::size_t>(size));
    s.last_allocation = p;
    ++s.counts.allocations;
    s.counts.bytes_held += static_cast<std::size_t>(size);
    return p;
}

void scicos_free(void *p) {
    if (p == nullptr) return;
    auto &s = state();
    auto it = s.live.find(p);
    // An address this thread's host did not hand out is left alone rather
    // than passed to free(), which would corrupt the heap.
    if (it == s.live.end()) return;
    s.counts.bytes_held -= it->second;
    ++s.counts.frees;
    s.live.erase(it);
    std::free(p);
}

void set_block_error(int code) { state().errors.push_back(code); }

double get_scicos_time(void) { return state().time; }

}  // extern "C"
