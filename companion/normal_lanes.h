// The variants of fill_normals (internal), by CPU level, for the dispatcher
// and the tests that run each one.
#ifndef VEXIL_COMPANION_NORMAL_LANES_H
#define VEXIL_COMPANION_NORMAL_LANES_H

#include <span>

#include "generator.h"

namespace vexil::lib {

using NormalFill = void (*)(LaneGenerators &, const ZigguratTables &, const NormalTarget &);

struct NormalFillVariant {
    const char *name;  // "avx2", "generic"
    bool (*runs_here)();
    NormalFill run;
};

extern const std::span<const NormalFillVariant> kNormalFillVariants;

}  // namespace vexil::lib

#endif
