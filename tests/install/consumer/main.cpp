// Loads the installed block library as a host does and draws one symbol:
// the shared source's first draw is 41.
#include <dlfcn.h>

#include <cstdio>

#include "vexil_common/integers.h"
#include "vexil_types.h"

int main() {
    void *lib = dlopen(VEXIL_BLOCK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto genint = reinterpret_cast<scicos_record_fn>(dlsym(lib, "genint"));
    if (genint == nullptr) return 1;
    int ipar[2] = {15, 1};  // one entry, 15 bits, unsigned
    double z[1] = {0.0}, out[1] = {0.0};
    int outsz[1] = {1};
    double *outptr[1] = {out};
    void *work = nullptr;
    scicos_block block{};
    block.nz = 1;
    block.z = z;
    block.nout = 1;
    block.outsz = outsz;
    block.outptr = outptr;
    block.nipar = 2;
    block.ipar = ipar;
    block.work = &work;
    genint(&block, VEXIL_JOB_INIT);
    genint(&block, VEXIL_JOB_OUTPUTS);
    std::printf("first draw %d\n", vexil::to_int(out[0]));
    return out[0] == 41.0 ? 0 : 1;
}
