// The output ports and discrete states of a run in one allocation.  Each
// array starts on a cache line; one of 1 KB or more also starts at its own
// place within a 4 KB page, so that a loop reading one array while it
// writes another (a block whose output is computed from its input or its
// state element by element) never has a load whose address matches that of
// a store still in flight in its low 12 bits, which the processor would
// take for a dependence and wait on.  Internal to the simulator.
#ifndef VEXIL_SIM_PORT_ARENA_H
#define VEXIL_SIM_PORT_ARENA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "diagram.h"

namespace vexil::sim {

// Where each output port and each block's discrete states start, in bytes
// from the start of the allocation (per block in the file's order: its
// ports, then its states), and the allocation's size.
struct PortPlaces {
    std::vector<std::vector<std::size_t>> offsets;  // per block, per output port
    std::vector<std::size_t> states;                // per block
    std::uint64_t bytes = 0;
};

PortPlaces place_ports(const std::vector<BlockDefinition> &blocks);

// One zeroed allocation of `bytes`, aligned to a cache line; null when the
// memory cannot be had.  Zero bytes allocate nothing.
class PortArena {
public:
    bool allocate(std::uint64_t bytes);
    bool allocated() const { return base_ != nullptr; }
    double *at(std::size_t offset) const {
        return base_ ? reinterpret_cast<double *>(base_ + offset) : nullptr;
    }

private:
    struct Free {
        void operator()(void *p) const;
    };
    std::unique_ptr<void, Free> memory_;
    char *base_ = nullptr;
};

}  // namespace vexil::sim

#endif
