// The simulator's own blocks: clock, constant, gain, sum, product, unit
// delay, probe, saturation, rounding to levels, step and ramp.  They live in the diagram like library blocks, with the
// same jobs: 4 start, 1 outputs, 2 state update, 5 end.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "runtime.h"

namespace vexil::sim {
namespace {

void constant_outputs(RuntimeBlock &b) {
    std::copy(b.def.values.begin(), b.def.values.end(), b.out[0].begin());
}

void gain_outputs(RuntimeBlock &b) {
    const double *u = b.inptr[0];
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    const std::vector<double> &k = b.def.values;
    if (k.size() == 1) {
        const double g = k[0];
        for (std::size_t i = 0; i < n; ++i) y[i] = g * u[i];
    } else {
        for (std::size_t i = 0; i < n; ++i) y[i] = k[i] * u[i];
    }
}

void sum_outputs(RuntimeBlock &b) {
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    std::fill(y, y + n, 0.0);
    for (std::size_t p = 0; p < b.inptr.size(); ++p) {
        const double s = b.def.values[p];
        const double *u = b.inptr[p];
        for (std::size_t i = 0; i < n; ++i) y[i] += s * u[i];
    }
}

void product_outputs(RuntimeBlock &b) {
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    std::copy(b.inptr[0], b.inptr[0] + n, y);
    for (std::size_t p = 1; p < b.inptr.size(); ++p) {
        const double *u = b.inptr[p];
        for (std::size_t i = 0; i < n; ++i) y[i] *= u[i];
    }
}

// One bound for every entry, or one per entry.
double entry_of(const std::vector<double> &v, std::size_t i) { return v.size() == 1 ? v[0] : v[i]; }

void saturation_outputs(RuntimeBlock &b) {
    const double *u = b.inptr[0];
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::min(std::max(u[i], entry_of(b.def.values, i)), entry_of(b.def.values2, i));
}

// The nearest level; between two, the upper one (as rounding half up).
double nearest_level(const std::vector<double> &levels, double u) {
    const auto above = std::lower_bound(levels.begin(), levels.end(), u);
    if (above == levels.begin()) return levels.front();
    if (above == levels.end()) return levels.back();
    const double hi = *above, lo = *(above - 1);
    return u - lo < hi - u ? lo : hi;
}

void rounding_outputs(RuntimeBlock &b) {
    const double *u = b.inptr[0];
    double *y = b.out[0].data();
    const std::size_t n = b.out[0].size();
    if (b.def.slope == 0.0) {
        for (std::size_t i = 0; i < n; ++i) y[i] = nearest_level(b.def.values, u[i]);
        return;
    }
    const double step = b.def.slope, offset = b.def.offset;
    for (std::size_t i = 0; i < n; ++i) y[i] = offset + step * std::floor((u[i] - offset) / step + 0.5);
}

void step_outputs(RuntimeBlock &b, double t) {
    const std::vector<double> &v = t >= b.def.start ? b.def.values2 : b.def.values;
    double *y = b.out[0].data();
    for (std::size_t i = 0; i < b.out[0].size(); ++i) y[i] = entry_of(v, i);
}

void ramp_outputs(RuntimeBlock &b, double t) {
    const double rise = b.def.slope * std::max(0.0, t - b.def.start);
    double *y = b.out[0].data();
    for (std::size_t i = 0; i < b.out[0].size(); ++i) y[i] = b.def.values[i] + rise;
}

// The shortest decimal that reads back as the same double: 100.01, not
// 100.01000000000001.
void write_time(std::FILE *f, double t) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, t);
    std::fwrite(text, 1, static_cast<std::size_t>(end.ptr - text), f);
}

void open_probe(Runtime &rt, RuntimeBlock &b) {
    namespace fs = std::filesystem;
    fs::path name(b.def.file);
    fs::path path = fs::path(rt.options.output_directory) /
                    (name.stem().string() + rt.options.probe_suffix + name.extension().string());
    if (name.has_parent_path()) path = fs::path(rt.options.output_directory) / name.parent_path() /
                                       path.filename();
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    b.probe_path = path.string();
    b.probe = std::fopen(b.probe_path.c_str(), "w");
    if (!b.probe) {
        rt.fail("probe '" + b.def.name + "' cannot write " + b.probe_path + ": " + std::strerror(errno));
        return;
    }
    // Columns "time", then "block.port[k]" for each input: the name of
    // what drives it, so that a reader knows which signal it sees.
    std::fputs("time", b.probe);
    for (std::size_t p = 0; p < b.insz.size(); ++p)
        for (int i = 0; i < b.insz[p]; ++i)
            std::fprintf(b.probe, ",%s[%d]", b.column_names[p].c_str(), i);
    std::fputc('\n', b.probe);
    rt.summary.probe_files.push_back(b.probe_path);
}

void probe_row(RuntimeBlock &b, double t) {
    if (!b.probe || t < b.def.probe_start) return;
    if (b.probe_seen++ % b.def.probe_every != 0) return;
    write_time(b.probe, t);
    for (std::size_t p = 0; p < b.insz.size(); ++p) {
        const double *u = b.inptr[p];
        for (int i = 0; i < b.insz[p]; ++i) std::fprintf(b.probe, ",%.17g", u[i]);
    }
    std::fputc('\n', b.probe);
}

}  // namespace

void host_block_job(Runtime &rt, RuntimeBlock &b, int flag, double t) {
    switch (b.def.host) {
    case HostKind::constant:
        if (flag == 4 || flag == 1 || flag == 6) constant_outputs(b);
        break;
    case HostKind::gain:
        if (flag == 1 || flag == 6) gain_outputs(b);
        break;
    case HostKind::sum:
        if (flag == 1 || flag == 6) sum_outputs(b);
        break;
    case HostKind::product:
        if (flag == 1 || flag == 6) product_outputs(b);
        break;
    case HostKind::delay:
        // Shows the value stored at the previous update: the one-step delay
        // that lets a loop close without an algebraic loop.
        if (flag == 4) {
            const std::size_t n = b.out[0].size();
            if (b.def.values.size() == 1) b.held.assign(n, b.def.values[0]);
            else b.held = b.def.values;
        }
        if (flag == 4 || flag == 1 || flag == 6) std::copy(b.held.begin(), b.held.end(), b.out[0].begin());
        if (flag == 2) std::copy(b.inptr[0], b.inptr[0] + b.held.size(), b.held.begin());
        break;
    case HostKind::probe:
        if (flag == 4) open_probe(rt, b);
        if (flag == 2) probe_row(b, t);
        if (flag == 5 && b.probe) {
            if (std::fclose(b.probe) != 0 && !rt.failed)
                rt.fail("probe '" + b.def.name + "' could not finish " + b.probe_path);
            b.probe = nullptr;
        }
        break;
    case HostKind::saturation:
        if (flag == 1 || flag == 6) saturation_outputs(b);
        break;
    case HostKind::rounding:
        if (flag == 1 || flag == 6) rounding_outputs(b);
        break;
    case HostKind::step:
        if (flag == 4 || flag == 1 || flag == 6) step_outputs(b, t);
        break;
    case HostKind::ramp:
        if (flag == 4 || flag == 1 || flag == 6) ramp_outputs(b, t);
        break;
    case HostKind::clock:  // the scheduler dates its ticks
    case HostKind::none:
        break;
    }
}

}  // namespace vexil::sim
