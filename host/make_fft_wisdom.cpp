// vexil-fft-wisdom: plans the host's FFT problems by measuring and writes
// FFTW's wisdom for them, the file the host imports before its first plan; or
// checks that a file holds a plan for each of them that runs here.
//
//   vexil-fft-wisdom [--patient] FILE   measure (FFTW_MEASURE, or the slower
//                                       and more thorough FFTW_PATIENT) and
//                                       write FILE, whole or not at all
//   vexil-fft-wisdom --check FILE       exit 0 when FILE answers every
//                                       shape, 1 naming those it does not,
//                                       2 when FFTW cannot read it
//
// The host's plans are requested with the same problems and flags as this
// program plans them (fft_plans.hpp), so the wisdom answers them and only
// them.  The program does not load the host, whose own wisdom would then
// be part of what it writes.
#include <fftw3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fft_plans.hpp"

namespace {

using vexil::host::fft::Shape;
using vexil::host::fft::TransformBuffers;

std::string describe(const Shape &s) {
    return std::to_string(s.length) + " values, " + (s.inverse ? "inverse" : "direct");
}

int fail(const std::string &what) {
    std::fprintf(stderr, "vexil-fft-wisdom: %s\n", what.c_str());
    return 2;
}

std::string system_reason(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The wisdom text goes to a temporary file beside `path`, which replaces
// `path` once every byte of it is written and on the disk.
int write_whole(const std::string &path, const char *text) {
    const std::string temporary = path + ".partial";
    std::FILE *out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) return fail(system_reason("cannot create", temporary));
    const size_t length = std::strlen(text);
    const bool written = std::fwrite(text, 1, length, out) == length && std::fflush(out) == 0 &&
                         fsync(fileno(out)) == 0;
    const std::string reason = written ? "" : system_reason("cannot write", temporary);
    if (std::fclose(out) != 0 || !written) {
        std::remove(temporary.c_str());
        return fail(reason.empty() ? system_reason("cannot write", temporary) : reason);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = system_reason("cannot replace", path);
        std::remove(temporary.c_str());
        return fail(why);
    }
    return 0;
}

int make(const std::string &path, bool patient) {
    const std::vector<Shape> shapes = vexil::host::fft::wisdom_shapes();
    TransformBuffers buffers;
    int64_t largest = 0;
    for (const Shape &s : shapes) largest = std::max(largest, s.total());
    if (!buffers.reserve(largest)) return fail("no memory for the transform buffers");
    const unsigned rigour = vexil::host::fft::kWisdomFlags | (patient ? FFTW_PATIENT : FFTW_MEASURE);
    for (const Shape &s : shapes) {
        fftw_plan plan = vexil::host::fft::new_plan(s, buffers, rigour);
        if (plan == nullptr) return fail("FFTW could not plan " + describe(s));
        fftw_destroy_plan(plan);
    }
    std::unique_ptr<char, decltype(&std::free)> text(fftw_export_wisdom_to_string(), &std::free);
    if (text == nullptr) return fail("FFTW could not export its wisdom");
    return write_whole(path, text.get());
}

int check(const std::string &path) {
    if (fftw_import_wisdom_from_filename(path.c_str()) == 0)
        return fail("FFTW cannot read wisdom from " + path);
    TransformBuffers buffers;
    std::vector<std::string> missing;
    for (const Shape &s : vexil::host::fft::wisdom_shapes()) {
        if (!buffers.reserve(s.total())) return fail("no memory for the transform buffers");
        fftw_plan plan =
            vexil::host::fft::new_plan(s, buffers, vexil::host::fft::kWisdomFlags | FFTW_WISDOM_ONLY);
        if (plan == nullptr)
            missing.push_back(describe(s));
        else
            fftw_destroy_plan(plan);
    }
    for (const std::string &m : missing)
        std::fprintf(stderr, "vexil-fft-wisdom: %s has no plan for %s that runs here\n", path.c_str(),
                     m.c_str());
    return missing.empty() ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: vexil-fft-wisdom [--patient] FILE | vexil-fft-wisdom --check FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--check") return check(args[1]);
    if (args.size() == 2 && args[0] == "--patient") return make(args[1], true);
    if (args.size() == 1 && args[0].rfind("--", 0) != 0) return make(args[0], false);
    return usage();
}
