#include "watched_host.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "exact_call.h"

namespace vexil::fuzz {

namespace {

struct Services {
    CallWatch watch;
    long allocation_number = 0;  // within the case
    long fail_from = 0;
    int fail_count = 0;
    long heap_number = 0;  // operator new calls inside block calls, in the case
    long heap_fail_from = 0;
    int heap_fail_count = 0;
    std::unordered_map<void *, std::size_t> live;
    std::size_t held = 0;
};

Services &services() {
    thread_local Services s;
    return s;
}

// The services' own bookkeeping allocates; a failure injected into the
// block's heap must not hit it.
thread_local int g_services_busy = 0;
struct Busy {
    Busy() { ++g_services_busy; }
    ~Busy() { --g_services_busy; }
};

bool injected_failure(Services &s) {
    return s.fail_from > 0 && s.allocation_number >= s.fail_from &&
           s.allocation_number < s.fail_from + s.fail_count;
}

}  // namespace

void fail_heap_from(long k, int count) {
    services().heap_fail_from = k;
    services().heap_fail_count = count;
}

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
    services().heap_number = 0;
    services().heap_fail_from = 0;
    services().heap_fail_count = 0;
}

// True when code at `caller` belongs to the block library or the companion:
// the memory item 5 is about.  The host stand-in's own bookkeeping (its FFT
// plan cache, its windows) is not the block's to recover from.
bool library_or_companion(void *caller) {
    Dl_info info;
    if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return false;
    const char *name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    return std::strncmp(name, "libvexil_c.", 11) == 0 || std::strncmp(name, "libvexil_lib.", 13) == 0;
}

// True when this operator new, made by a block or a kernel it called, is
// one the case makes fail.
bool heap_fails(void *caller) {
    if (!inside_block_call() || g_services_busy > 0) return false;
    if (!library_or_companion(caller)) return false;
    Services &s = services();
    ++s.heap_number;
    if (s.heap_fail_from <= 0 || s.heap_number < s.heap_fail_from ||
        s.heap_number >= s.heap_fail_from + s.heap_fail_count)
        return false;
    ++s.watch.failed_allocations;
    return true;
}

}  // namespace vexil::fuzz

using vexil::fuzz::services;

extern "C" {

__attribute__((visibility("default"))) void *scicos_malloc(int size) {
    const vexil::fuzz::Busy busy;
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
        ++s.watch.failed_host_allocations;
        return nullptr;
    }
    s.live.emplace(p, bytes);
    s.held += bytes;
    return p;
}

__attribute__((visibility("default"))) void scicos_free(void *p) {
    if (p == nullptr) return;
    const vexil::fuzz::Busy busy;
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
    const vexil::fuzz::Busy busy;
    services().watch.errors.push_back(code);
}

}  // extern "C"

// The C++ heap, replaced for the whole program so that the libraries it
// loads allocate through it too.  Plain malloc and free underneath, so the
// sanitizer still sees every block.
namespace {

void *heap_allocate(std::size_t size, std::size_t alignment, void *caller) {
    if (vexil::fuzz::heap_fails(caller)) return nullptr;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void *heap_allocate_or_throw(std::size_t size, std::size_t alignment, void *caller) {
    void *p = heap_allocate(size, alignment, caller);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Inside operator new: the address in the code that called it.
#define VEXIL_CALLER __builtin_return_address(0)

}  // namespace

void *operator new(std::size_t n) { return heap_allocate_or_throw(n, 0, VEXIL_CALLER); }
void *operator new[](std::size_t n) { return heap_allocate_or_throw(n, 0, VEXIL_CALLER); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    return heap_allocate(n, 0, VEXIL_CALLER);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    return heap_allocate(n, 0, VEXIL_CALLER);
}
void *operator new(std::size_t n, std::align_val_t a) {
    return heap_allocate_or_throw(n, static_cast<std::size_t>(a), VEXIL_CALLER);
}
void *operator new[](std::size_t n, std::align_val_t a) {
    return heap_allocate_or_throw(n, static_cast<std::size_t>(a), VEXIL_CALLER);
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
    return heap_allocate(n, static_cast<std::size_t>(a), VEXIL_CALLER);
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
    return heap_allocate(n, static_cast<std::size_t>(a), VEXIL_CALLER);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
