// Laying out and allocating a run's output ports (port_arena.h).
#include "port_arena.h"

#include <algorithm>
#include <cstdlib>

namespace vexil::sim {
namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kPage = 4096;
// Ports shorter than this are packed one line after the other: a loop over
// them is too short for its stores to hold up its loads.
constexpr std::size_t kStaggeredBytes = 1024;

std::size_t up_to_line(std::size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; }

// The place within a page of the j-th long port: the lines of a page in
// bit-reversed order (0, 2048, 1024, 3072, 512, ...), so that any 2^k
// consecutive long ports start at least 4096 / 2^k bytes apart within
// their pages, the widest spread the first ports can have.
std::size_t page_place(std::size_t j) {
    constexpr int kBits = 6;  // 64 lines a page
    std::size_t reversed = 0;
    for (int b = 0; b < kBits; ++b) reversed |= ((j >> b) & 1u) << (kBits - 1 - b);
    return reversed * kLine;
}

}  // namespace

PortPlaces place_ports(const std::vector<BlockDefinition> &blocks) {
    PortPlaces places;
    places.offsets.reserve(blocks.size());
    places.states.reserve(blocks.size());
    std::uint64_t end = 0;
    std::size_t long_arrays = 0;
    const auto place = [&](std::size_t values) {
        const std::size_t bytes = values * sizeof(double);
        std::uint64_t start = up_to_line(end);
        if (bytes >= kStaggeredBytes) {
            const std::size_t wanted = page_place(long_arrays++);
            start += (wanted + kPage - start % kPage) % kPage;
        }
        end = start + bytes;
        return start;
    };
    for (const BlockDefinition &b : blocks) {
        std::vector<std::size_t> &offsets = places.offsets.emplace_back();
        for (int size : b.out_sizes) offsets.push_back(place(static_cast<std::size_t>(std::max(size, 0))));
        places.states.push_back(place(b.z.size()));
    }
    places.bytes = up_to_line(end);
    return places;
}

void PortArena::Free::operator()(void *p) const { std::free(p); }

bool PortArena::allocate(std::uint64_t bytes) {
    memory_.reset();
    base_ = nullptr;
    if (bytes == 0) return true;
    // calloc: pages the system hands out already zeroed are not written again.
    void *p = bytes > SIZE_MAX - kLine ? nullptr : std::calloc(bytes + kLine, 1);
    if (p == nullptr) return false;
    memory_.reset(p);
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    base_ = static_cast<char *>(p) + (kLine - address % kLine) % kLine;
    return true;
}

}  // namespace vexil::sim
