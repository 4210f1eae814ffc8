#include "watched_host.h"

#include <cstdlib>
#include <unordered_map>

namespace vexil::fuzz {

namespace {

struct Services {
    CallWatch watch;
    long allocation_number = 0;  // within the case
    long fail_from = 0;
    int fail_count = 0;
    std::unordered_map<void *, std::size_t> live;
    std::size_t held = 0;
};

Services &services() {
    thread_local Services s;
    return s;
}

bool injected_failure(Services &s) {
    return s.fail_from > 0 && s.allocation_number >= s.fail_from &&
           s.allocation_number < s.fail_from + s.fail_count;
}

}  // namespace

void fail_allocations_from(long k, int count) {
    services().fail_from = k;
    services().fail_count = count;
}

CallWatch take_call_watch() {
    CallWatch w = std::move(services().watch);
    services().watch = CallWatch{};
    return w;
}

std::size_t bytes_held() { return services().held; }

void release_all() {
    Services &s = services();
    for (auto &e : s.live) std::free(e.first);
    s.live.clear();
    s.held = 0;
}

void start_case() {
    services().allocation_number = 0;
    services().fail_from = 0;
    services().fail_count = 0;
}

}  // namespace vexil::fuzz

using vexil::fuzz::services;

extern "C" {

__attribute__((visibility("default"))) void *scicos_malloc(int size) {
    auto &s = services();
    ++s.watch.allocations;
    ++s.allocation_number;
    if (size <= 0) {
        s.watch.bad_sizes.push_back(size);
        ++s.watch.failed_allocations;
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(size);
    void *p = nullptr;
    if (!injected_failure(s) && bytes <= vexil::fuzz::kLargestAllocation) p = std::malloc(bytes);
    if (p == nullptr) {
        ++s.watch.failed_allocations;
        return nullptr;
    }
    s.live.emplace(p, bytes);
    s.held += bytes;
    return p;
}

__attribute__((visibility("default"))) void scicos_free(void *p) {
    if (p == nullptr) return;
    auto &s = services();
    auto it = s.live.find(p);
    if (it == s.live.end()) {
        ++s.watch.foreign_frees;
        return;
    }
    s.held -= it->second;
    s.live.erase(it);
    std::free(p);
}

__attribute__((visibility("default"))) void set_block_error(int code) {
    services().watch.errors.push_back(code);
}

}  // extern "C"
