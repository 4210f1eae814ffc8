// Helpers shared by the tests of the source and system blocks.
#ifndef VEXIL_TEST_SOURCES_SUPPORT_H
#define VEXIL_TEST_SOURCES_SUPPORT_H

#include <cstdint>
#include <thread>
#include <vector>

namespace vexil::test {

// Runs body on a fresh thread, whose shared random source starts at 1.
template <class F>
void on_fresh_source(F body) {
    std::thread(body).join();
}

// The raw draws of the shared random source from a given state, computed
// independently of the library.
inline std::vector<int> raw_draws(uint32_t state, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) {
        state = state * 214013u + 2531011u;
        v.push_back(static_cast<int>((state >> 16) & 0x7FFFu));
    }
    return v;
}

// The open uniform draws from a given state: raw 0 and 32767 are skipped.
inline std::vector<double> open_uniforms(uint32_t state, int count) {
    std::vector<double> v;
    while (static_cast<int>(v.size()) < count) {
        state = state * 214013u + 2531011u;
        const int r = static_cast<int>((state >> 16) & 0x7FFFu);
        if (r != 0 && r != 32767) v.push_back(r / 32767.0);
    }
    return v;
}

}  // namespace vexil::test

#endif
