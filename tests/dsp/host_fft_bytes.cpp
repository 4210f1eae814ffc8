// host_fft_bytes N...: the bits of fft842_ on the tests' signal of each
// length N, direct then inverse, real parts then imaginary ones, as raw
// doubles on standard output: what a fresh process of the host computes,
// for the tests to compare with other processes'.
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "dft_reference.h"
#include "vexil_host_fft.h"

namespace {

bool write_all(const std::vector<double> &v) {
    const char *from = reinterpret_cast<const char *>(v.data());
    for (size_t left = v.size() * sizeof(double); left > 0;) {
        const ssize_t w = write(STDOUT_FILENO, from, left);
        if (w <= 0) return false;
        from += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    for (int a = 1; a < argc; ++a) {
        int n = std::atoi(argv[a]);
        for (int inv : {0, 1}) {
            vexil::test::ComplexVector x = vexil::test::test_signal(n);
            int ierr = -1;
            fft842_(&inv, &n, x.re.data(), x.im.data(), &ierr);
            if (ierr != 0 || !write_all(x.re) || !write_all(x.im)) return 1;
        }
    }
    return 0;
}
