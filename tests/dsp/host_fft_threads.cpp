// host_fft_threads N...: host_fft_bytes' output (the bits of fft842_ on the
// tests' signal of each length N, direct then inverse), computed by several
// threads of a fresh process at once while others plan and run the
// companion's FFT convolutions (convolr_c, libvexil_lib loaded by name as
// a host loads it), so that the host's first plans, its wisdom import and
// the companion's plans all meet.  Exits 2 when two threads disagree.
#include <dlfcn.h>

#include <barrier>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

#include "host_fft_output.h"
#include "vexil_common/loader.h"

namespace {

using Convolr = void (*)(int *, int *, int *, double *, double *, double *, double *, double *,
                         double *, double *);

constexpr int kHostThreads = 4;
constexpr int kCompanionTaps[] = {700, 1500, 3000, 700};  // the first and last share plans

std::vector<double> convolution(Convolr convolr, int taps) {
    int n = 4096, L = taps, N = 8192;
    std::vector<double> area(6 * static_cast<size_t>(N)), state(static_cast<size_t>(L));
    for (int i = 0; i < n; ++i) area[static_cast<size_t>(i)] = std::sin(0.01 * i);
    for (int k = 0; k < L; ++k) area[2 * static_cast<size_t>(N) + static_cast<size_t>(k)] = 1.0 / (1 + k);
    double *a = area.data();
    convolr(&n, &L, &N, a, a + N, a + 2 * N, a + 3 * N, a + 4 * N, a + 5 * N, state.data());
    return std::vector<double>(a + 4 * N, a + 5 * N);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> lengths;
    for (int a = 1; a < argc; ++a) lengths.push_back(std::atoi(argv[a]));
    void *companion = vexil::load_library("libvexil_lib.so");
    const auto convolr = companion ? reinterpret_cast<Convolr>(dlsym(companion, "convolr_c")) : nullptr;
    if (convolr == nullptr) return 1;

    constexpr int kCompanionThreads = static_cast<int>(std::size(kCompanionTaps));
    std::barrier start(kHostThreads + kCompanionThreads);
    std::vector<std::vector<double>> host(kHostThreads), companion_out(kCompanionThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kHostThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            host[static_cast<size_t>(t)] = vexil::test::host_fft_bits(lengths);
        });
    for (int t = 0; t < kCompanionThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            companion_out[static_cast<size_t>(t)] = convolution(convolr, kCompanionTaps[t]);
        });
    for (std::thread &t : threads) t.join();

    for (const std::vector<double> &h : host)
        if (h.empty() || h != host[0]) return 2;
    if (companion_out.front() != companion_out.back()) return 2;
    return vexil::test::write_doubles(host[0]) ? 0 : 1;
}
