// Where a run's output ports lie in their one allocation: each port on a
// cache line of its own start, none overlapping another, all inside the
// allocation, and the long ports at places of their own within a 4 KB
// page, so that a block reading one port while it writes another does not
// wait on loads that match a store's address in their low 12 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "port_arena.h"

namespace vexil::sim::test {
namespace {

std::vector<BlockDefinition> blocks_with_outputs(const std::vector<std::vector<int>> &sizes) {
    std::vector<BlockDefinition> blocks(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) blocks[i].out_sizes = sizes[i];
    return blocks;
}

struct Placed {
    std::size_t start, bytes;
};

std::vector<Placed> placed_ports(const std::vector<std::vector<int>> &sizes, const PortPlaces &places) {
    std::vector<Placed> ports;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        for (std::size_t k = 0; k < sizes[i].size(); ++k)
            ports.push_back({places.offsets[i][k], static_cast<std::size_t>(std::max(sizes[i][k], 0)) * 8});
    return ports;
}

// The circular distance between two places within a page.
std::size_t page_distance(std::size_t a, std::size_t b) {
    const std::size_t d = (a - b) % 4096;
    return std::min(d, 4096 - d);
}

TEST(PortArena, PortsOnLinesApartAndInside) {
    const std::vector<std::vector<int>> layouts[] = {
        {{}, {1024}, {1024, 1024}, {1024, 1024}, {1024}, {1}},  // the QPSK link
        {{1}, {3, 0, 5}, {129}, {}, {512, 513}, {2000}, {7}},   // short, empty and odd lengths
        {{1}, {-2, 1}},                                          // a negative size takes no room
        {{65536}, {65536, 1}},
    };
    for (const auto &sizes : layouts) {
        const PortPlaces places = place_ports(blocks_with_outputs(sizes));
        ASSERT_EQ(places.offsets.size(), sizes.size());
        std::vector<Placed> ports = placed_ports(sizes, places);
        for (const Placed &p : ports) {
            EXPECT_EQ(p.start % 64, 0u);
            EXPECT_LE(p.start + p.bytes, places.bytes);
        }
        std::sort(ports.begin(), ports.end(), [](const Placed &a, const Placed &b) { return a.start < b.start; });
        for (std::size_t k = 1; k < ports.size(); ++k)
            EXPECT_LE(ports[k - 1].start + ports[k - 1].bytes, ports[k].start) << "port " << k << " overlaps";
    }
}

TEST(PortArena, LongPortsStartAtPlacesOfTheirOwnWithinAPage) {
    // Eight ports of 1024 values (a whole number of pages each, where
    // back-to-back buffers would all start at one place in their pages)
    // start at least 512 bytes apart; sixteen at least 256.
    for (const auto &[ports, apart] : {std::pair{8, 512u}, std::pair{16, 256u}}) {
        const std::vector<std::vector<int>> sizes(static_cast<std::size_t>(ports), std::vector<int>{1024});
        const PortPlaces places = place_ports(blocks_with_outputs(sizes));
        for (int a = 0; a < ports; ++a)
            for (int b = 0; b < a; ++b)
                EXPECT_GE(page_distance(places.offsets[a][0], places.offsets[b][0]), apart)
                    << "ports " << b << " and " << a;
    }
}

TEST(PortArena, TheAllocationIsZeroedAndOnALine) {
    PortArena arena;
    ASSERT_TRUE(arena.allocate(3 * 4096 + 64));
    const double *p = arena.at(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    EXPECT_TRUE(std::all_of(p, p + (3 * 4096 + 64) / 8, [](double v) { return v == 0.0; }));
    PortArena none;
    ASSERT_TRUE(none.allocate(0));
    EXPECT_EQ(none.at(0), nullptr);
}

}  // namespace
}  // namespace vexil::sim::test
