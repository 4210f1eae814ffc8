// A test module built from the companion's generator sources that hands out
// the variants of its Gaussian lanes, so that a test runs every variant this
// machine can run and not only the one the library dispatches to.
#include "normal_lanes.h"

extern "C" __attribute__((visibility("default"))) const vexil::lib::NormalFillVariant *
vexil_normal_fill_variants(int *count) {
    *count = static_cast<int>(vexil::lib::kNormalFillVariants.size());
    return vexil::lib::kNormalFillVariants.data();
}

extern "C" __attribute__((visibility("default"))) const vexil::lib::ZigguratTables *
vexil_ziggurat_tables() {
    return &vexil::lib::ziggurat_tables();
}
