// The palette's vector kernels over NumPy arrays, called in libvexil_c as
// a host finds them (by name).  The GIL is released while a kernel runs.
#include <algorithm>

#include "arrays.h"
#include "bindings.h"
#include "docs.h"
#include "library.h"
#include "vexil_types.h"

namespace vexil::python {
namespace {

using namespace py::literals;

using MapFn = void (*)(int *, int *, double *, double *, double *);
using DecideFn = void (*)(int *, int *, double *, double *, double *);
using GenintFn = void (*)(int *, int *, int *, double *);
using CompFn = void (*)(int *, double *, double *, double *);
using NoiseFn = void (*)(int *, int *, double *, double *, double *, double *);
using CarrierFn = void (*)(int *, double *, int *, double *, double *, double *);

// The number of entries of a call whose parameters may all be scalars:
// n when given, else the length of the first parameter that is an array.
int entries(py::handle n, std::initializer_list<std::pair<py::handle, const char *>> params) {
    if (!n.is_none()) {
        const int count = integer(n, "n");
        if (count < 0) refuse("n", "expected a count of at least 0");
        for (const auto &[value, name] : params) {
            const py::ssize_t e = entries_of(value, name);
            if (e >= 0 && e != count) refuse(name, "expected one number or " + std::to_string(count) + " of them");
        }
        return count;
    }
    for (const auto &[value, name] : params) {
        const py::ssize_t e = entries_of(value, name);
        if (e >= 0) return count_of(e, name);
    }
    refuse("n", "needed when every parameter is a single number");
}

py::object map_symbols(MapFn fn, py::handle symbols, py::handle order, const char *order_name,
                       py::handle out) {
    Real u = real_array(symbols, "symbols");
    int n = count_of(u.shape(0), "symbols");
    IntEntries m(order, order_name, n, 0);
    PairOutput o = pair_output(out, "out", n);
    {
        py::gil_scoped_release free;
        fn(&n, m.data(), const_cast<double *>(u.data()), o.i.mutable_data(), o.q.mutable_data());
    }
    o.finish();
    return o.result;
}

Real decide_symbols(DecideFn fn, py::handle signal, py::handle order, const char *order_name,
                    py::handle out) {
    Pair p = pair_input(signal, "signal");
    int n = p.n;
    IntEntries m(order, order_name, n, 0);
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        fn(&n, m.data(), const_cast<double *>(p.i.data()), const_cast<double *>(p.q.data()), y.mutable_data());
    }
    return y;
}

Real genint(py::handle n_value, py::handle bits, py::handle format, py::handle out) {
    static const auto fn = block_function<GenintFn>("genintv_c");
    int n = entries(n_value, {{bits, "bits"}, {format, "format"}});
    IntEntries b(bits, "bits", n, 0), m(format, "format", n, 1);
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        fn(&n, b.data(), m.data(), y.mutable_data());
    }
    return y;
}

Real comp(py::handle u_value, py::handle amplitude, py::handle out) {
    static const auto fn = block_function<CompFn>("compv_c");
    Real u = real_array(u_value, "u");
    int n = count_of(u.shape(0), "u");
    RealEntries a(amplitude, "amplitude", n, 0);
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        fn(&n, a.data(), const_cast<double *>(u.data()), y.mutable_data());
    }
    return y;
}

// Mode 0 gives the cosine branch, 1 the sine branch, 2 both as one complex
// array (cosine + j sine).
py::object noiseblk(py::handle n_value, py::handle deviation, py::handle mean, py::handle mode_value,
                    py::handle out) {
    static const auto fn = block_function<NoiseFn>("noiseblkv_c");
    int n = entries(n_value, {{deviation, "deviation"}, {mean, "mean"}});
    int mode = integer(mode_value, "mode");
    if (mode < 0 || mode > 2) refuse("mode", "expected 0 (cosine branch), 1 (sine branch) or 2 (both)");
    RealEntries dev(deviation, "deviation", n, 0), mu(mean, "mean", n, 1);
    if (mode == 2) {
        PairOutput o = pair_output(out, "out", n);
        {
            py::gil_scoped_release free;
            fn(&n, &mode, dev.data(), mu.data(), o.i.mutable_data(), o.q.mutable_data());
        }
        o.finish();
        return o.result;
    }
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        double *branch = y.mutable_data();
        fn(&n, &mode, dev.data(), mu.data(), mode == 0 ? branch : nullptr, mode == 1 ? branch : nullptr);
    }
    return y;
}

py::tuple cwr(py::handle n_value, py::handle amplitude, py::handle step, py::handle mode_value,
              py::handle phase_value, py::handle out) {
    static const auto fn = block_function<CarrierFn>("cwr_c");
    int n = integer(n_value, "n");
    if (n < 0) refuse("n", "expected a count of at least 0");
    double a = real(amplitude, "amplitude"), w = real(step, "step"), phase = real(phase_value, "phase");
    int mode = integer(mode_value, "mode");
    if (mode != 1 && mode != 2) refuse("mode", "expected 1 (cosine) or 2 (sine)");
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        fn(&n, &a, &mode, &w, y.mutable_data(), &phase);
    }
    return py::make_tuple(y, phase);
}

// The blocks' shared 15-bit source has one state per thread; the one block
// that seeds it is noiseblk, at job 6, from its first integer parameter.
void seed_shared(py::handle seed_value) {
    int seed = integer(seed_value, "seed");
    static const auto noiseblk_block = block_function<scicos_record_fn>("noiseblk");
    scicos_block block{};
    block.nipar = 1;
    block.ipar = &seed;
    noiseblk_block(&block, VEXIL_JOB_REINIT);
}

}  // namespace

void add_kernels(py::module_ &m) {
    m.def("genint", &genint, doc("genintv_c", "genint",
          "genint(n=None, bits=1, format=1, out=None) -> float64 array\n"
          "n random integers from the blocks' shared source of the calling thread (seed_shared): format 0\n"
          "gives -1 or +1, 1 unsigned integers of `bits` bits, 2 signed ones; an entry of any other format\n"
          "is left as it was (zero in a new array).  bits and format: one for all entries or one each;\n"
          "n defaults to their length."),
          "n"_a = py::none(), "bits"_a = 1, "format"_a = 1, "out"_a = py::none());
    // Kernels looked up once, when the module is imported.
    m.def("modpsk", [fn = block_function<MapFn>("modpskv_c")](py::handle s, py::handle phases, py::handle out) {
        return map_symbols(fn, s, phases, "phases", out);
    }, doc("modpskv_c", "modpsk",
           "modpsk(symbols, phases=4, out=None) -> complex128 array (or the pair out=(I, Q))\n"
           "Symbol k of M phases at angle -(2k+1)pi/M: I + jQ.  phases: one for all entries or one each."),
       "symbols"_a, "phases"_a = 4, "out"_a = py::none());
    m.def("modqam", [fn = block_function<MapFn>("modqamv_c")](py::handle s, py::handle bits, py::handle out) {
        return map_symbols(fn, s, bits, "bits", out);
    }, doc("modqamv_c", "modqam",
           "modqam(symbols, bits=4, out=None) -> complex128 array (or the pair out=(I, Q))\n"
           "The low bits/2 bits of a symbol give the I level, the next ones the Q level, odd integers\n"
           "in natural binary order.  bits: one for all entries or one each."),
       "symbols"_a, "bits"_a = 4, "out"_a = py::none());
    m.def("demodpsk", [fn = block_function<DecideFn>("demodpskv_c")](py::handle s, py::handle phases,
                                                                      py::handle out) {
        return decide_symbols(fn, s, phases, "phases", out);
    }, doc("demodpskv_c", "demodpsk",
           "demodpsk(signal, phases=4, out=None) -> float64 array of symbols\n"
           "signal: a complex array or a pair (I, Q) of float64 arrays.  The sector of each point's angle."),
       "signal"_a, "phases"_a = 4, "out"_a = py::none());
    m.def("demodqam", [fn = block_function<DecideFn>("demodqamv_c")](py::handle s, py::handle bits,
                                                                      py::handle out) {
        return decide_symbols(fn, s, bits, "bits", out);
    }, doc("demodqamv_c", "demodqam",
           "demodqam(signal, bits=4, out=None) -> float64 array of symbols\n"
           "signal: a complex array or a pair (I, Q).  Levels are truncated, not rounded: put a nearest-level\n"
           "decision in front of it for noisy points."),
       "signal"_a, "bits"_a = 4, "out"_a = py::none());
    m.def("comp", &comp, doc("compv_c", "comp",
          "comp(u, amplitude=1.0, out=None) -> float64 array\n"
          "amplitude where u >= 0 (-0 included), -amplitude where u < 0 or NaN; one amplitude or one each."),
          "u"_a, "amplitude"_a = 1.0, "out"_a = py::none());
    m.def("noiseblk", &noiseblk, doc("noiseblkv_c", "noiseblk",
          "noiseblk(n=None, deviation=1.0, mean=0.0, mode=2, out=None)\n"
          "Gaussian values from the blocks' shared source (seed_shared), each branch of variance\n"
          "deviation^2/2: mode 0 the cosine branch, 1 the sine branch (float64 arrays), 2 both as one\n"
          "complex128 array (or the pair out=(I, Q)).  deviation, mean: one for all or one each."),
          "n"_a = py::none(), "deviation"_a = 1.0, "mean"_a = 0.0, "mode"_a = 2, "out"_a = py::none());
    m.def("cwr", &cwr, doc("cwr_c", "discrgen",
          "cwr(n, amplitude=1.0, step=pi/2, mode=1, phase=0.0, out=None) -> (samples, phase)\n"
          "amplitude*cos (mode 1) or sin (mode 2) of phase + i*step, i = 0 ... n-1, and the phase after\n"
          "them (never reduced modulo 2 pi).  The block discrgen's step is 2 pi / samples_per_period."),
          "n"_a, "amplitude"_a = 1.0, "step"_a = 1.5707963267948966, "mode"_a = 1, "phase"_a = 0.0,
          "out"_a = py::none());
    m.def("seed_shared", &seed_shared, doc("", "noiseblk",
          "seed_shared(seed)\n"
          "Seeds the blocks' shared 15-bit random source of the calling thread (as the block noiseblk does\n"
          "at output re-initialisation, from its parameter seed); every thread starts at 1."),
          "seed"_a);
}

}  // namespace vexil::python
