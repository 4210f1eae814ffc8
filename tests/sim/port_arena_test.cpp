// Where a run's output ports and discrete states lie in their one
// allocation: each array on a cache line of its own start, none
// overlapping another, all inside the allocation, and the long ones at
// places of their own within a 4 KB page, so that a block reading one
// array while it writes another does not wait on loads that match a
// store's address in their low 12 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "port_arena.h"

namespace vexil::sim::test {
namespace {

// Blocks with outputs of these sizes and, where given, that many states.
std::vector<BlockDefinition> blocks_with_outputs(const std::vector<std::vector<int>> &sizes,
                                                 const std::vector<std::size_t> &states = {}) {
    std::vector<BlockDefinition> blocks(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        blocks[i].out_sizes = sizes[i];
        if (i < states.size()) blocks[i].z.assign(states[i], 1.0);
    }
    return blocks;
}

struct Placed {
    std::size_t start, bytes;
};

std::vector<Placed> placed_arrays(const std::vector<BlockDefinition> &blocks, const PortPlaces &places) {
    std::vector<Placed> arrays;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t k = 0; k < blocks[i].out_sizes.size(); ++k)
            arrays.push_back({places.offsets[i][k], static_cast<std::size_t>(std::max(blocks[i].out_sizes[k], 0)) * 8});
        arrays.push_back({places.states[i], blocks[i].z.size() * 8});
    }
    return arrays;
}

// The circular distance between two places within a page.
std::size_t page_distance(std::size_t a, std::size_t b) {
    const std::size_t d = (a - b) % 4096;
    return std::min(d, 4096 - d);
}

TEST(PortArena, PortsOnLinesApartAndInside) {
    const struct {
        std::vector<std::vector<int>> outputs;
        std::vector<std::size_t> states;
    } layouts[] = {
        {{{}, {1024}, {1024, 1024}, {1024, 1024}, {1024}, {1}}, {0, 1024, 0, 0, 0, 2}},  // the QPSK link
        {{{1}, {3, 0, 5}, {129}, {}, {512, 513}, {2000}, {7}}, {3, 0, 128, 1, 0, 500}},  // short, empty, odd
        {{{1}, {-2, 1}}, {}},                                                              // a negative size
        {{{65536}, {65536, 1}}, {65536}},
    };
    for (const auto &layout : layouts) {
        const std::vector<BlockDefinition> blocks = blocks_with_outputs(layout.outputs, layout.states);
        const PortPlaces places = place_ports(blocks);
        ASSERT_EQ(places.offsets.size(), blocks.size());
        ASSERT_EQ(places.states.size(), blocks.size());
        std::vector<Placed> ports = placed_arrays(blocks, places);
        for (const Placed &p : ports) {
            EXPECT_EQ(p.start % 64, 0u);
            EXPECT_LE(p.start + p.bytes, places.bytes);
        }
        std::sort(ports.begin(), ports.end(), [](const Placed &a, const Placed &b) { return a.start < b.start; });
        for (std::size_t k = 1; k < ports.size(); ++k)
            EXPECT_LE(ports[k - 1].start + ports[k - 1].bytes, ports[k].start) << "port " << k << " overlaps";
    }
}

TEST(PortArena, LongArraysStartAtPlacesOfTheirOwnWithinAPage) {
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
    // A block's long states and its output (genint's draws, copied out at
    // the next output job) too.
    const PortPlaces source = place_ports(blocks_with_outputs({{1024}}, {1024}));
    EXPECT_GE(page_distance(source.offsets[0][0], source.states[0]), 2048u);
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
