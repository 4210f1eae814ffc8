// The companion kernels (libvexil_lib) over NumPy arrays, in the submodule
// vexil.companion.  Random kernels draw from the calling thread's companion
// generator (seed, jump); state arguments are returned updated, or updated
// in place where the kernel keeps several arrays of it (the detectors).
#include "arrays.h"
#include "bindings.h"
#include "docs.h"
#include "vexil_lib.h"

namespace vexil::python {
namespace {

using namespace py::literals;

int count(py::handle value) {
    const int n = integer(value, "n");
    if (n < 0) refuse("n", "expected a count of at least 0");
    return n;
}

// A state array the kernel updates in place: float64, contiguous,
// writable, of the length the kernel reads.
Real state_array(py::handle value, const char *name, py::ssize_t n) { return real_output(value, name, n); }

// A copy the kernel may update, returned to the caller.
Real copy_of(const std::vector<double> &values) {
    Real a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

double *data(Real &a) { return a.mutable_data(); }
// Inputs are never written: a read-only array will do.
double *in(const Real &a) { return const_cast<double *>(a.data()); }

py::object noiseiq(py::handle n_value, py::handle deviation, py::handle mean, py::handle out) {
    int n = count(n_value);
    double sigma = real(deviation, "deviation"), mu = real(mean, "mean");
    PairOutput o = pair_output(out, "out", n);
    {
        py::gil_scoped_release free;
        noiseiq_c(&n, &sigma, &mu, data(o.i), data(o.q));
    }
    o.finish();
    return o.result;
}

Real noiseblk(py::handle n_value, py::handle kind_value, py::handle spread_value, py::handle mean_value,
              py::handle out) {
    int n = count(n_value), kind = integer(kind_value, "kind");
    if (kind != 1 && kind != 2) refuse("kind", "expected 1 (Gaussian) or 2 (uniform)");
    double spread = real(spread_value, "spread"), mean = real(mean_value, "mean");
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        noiseblk_c(&n, &kind, &spread, &mean, data(y));
    }
    return y;
}

py::object cmplxa(py::handle a_value, py::handle b_value, py::handle sign_value, py::handle out) {
    Pair a = pair_input(a_value, "a"), b = pair_input(b_value, "b");
    if (a.n != b.n) refuse("b", "expected as many entries as a (" + std::to_string(a.n) + ")");
    int n = a.n, s = integer(sign_value, "sign");
    PairOutput o = pair_output(out, "out", n);
    {
        py::gil_scoped_release free;
        cmplxa_c(&n, &s, in(a.i), in(a.q), in(b.i), in(b.q), data(o.i), data(o.q));
    }
    o.finish();
    return o.result;
}

py::object cmplxm(py::handle a_value, py::handle b_value, py::handle out) {
    Pair a = pair_input(a_value, "a"), b = pair_input(b_value, "b");
    if (a.n != b.n) refuse("b", "expected as many entries as a (" + std::to_string(a.n) + ")");
    int n = a.n;
    PairOutput o = pair_output(out, "out", n);
    {
        py::gil_scoped_release free;
        cmplxm_c(&n, in(a.i), in(a.q), in(b.i), in(b.q), data(o.i), data(o.q));
    }
    o.finish();
    return o.result;
}

// Mode 1 gives the cosine branch, 2 the sine branch, 3 both as one complex
// array; returns the samples and the phase after them.
py::tuple cw(py::handle n_value, py::handle amplitude, py::handle step, py::handle mode_value,
             py::handle phase_value) {
    int n = count(n_value), mode = integer(mode_value, "mode");
    if (mode < 1 || mode > 3) refuse("mode", "expected 1 (cosine), 2 (sine) or 3 (both)");
    double a = real(amplitude, "amplitude"), w = real(step, "step"), phase = real(phase_value, "phase");
    if (mode == 3) {
        PairOutput o = pair_output(py::none(), "out", n);
        {
            py::gil_scoped_release free;
            cw_c(&n, &a, &mode, &w, data(o.i), data(o.q), &phase);
        }
        o.finish();
        return py::make_tuple(o.result, phase);
    }
    Real y = new_real(n);
    {
        py::gil_scoped_release free;
        cw_c(&n, &a, &mode, &w, mode == 1 ? data(y) : nullptr, mode == 2 ? data(y) : nullptr, &phase);
    }
    return py::make_tuple(y, phase);
}

int stages_of(py::handle value) {
    const int b = integer(value, "stages");
    if (b < 1 || b > 31) refuse("stages", "expected 1 ... 31");
    return b;
}

py::tuple mllsrs(py::handle n_value, py::handle stages, py::handle taps, py::handle reg) {
    int n = count(n_value), b = stages_of(stages), c = integer(taps, "taps"), s = integer(reg, "register");
    Real y = new_real(n);
    {
        py::gil_scoped_release free;
        mllsrs_c(&b, &n, data(y), &s, &c);
    }
    return py::make_tuple(y, s);
}

py::tuple gold(py::handle n_value, py::handle stages, py::handle taps, py::handle taps_two, py::handle reg,
               py::handle reg_two) {
    int n = count(n_value), b = stages_of(stages), c = integer(taps, "taps"), d = integer(taps_two, "taps_two");
    int s1 = integer(reg, "register"), s2 = integer(reg_two, "register_two");
    Real y = new_real(n);
    {
        py::gil_scoped_release free;
        gold_c(&b, &n, data(y), &s1, &s2, &c, &d);
    }
    return py::make_tuple(y, s1, s2);
}

Real genint(py::handle n_value, py::handle bits, py::handle mode_value) {
    int n = count(n_value), b = integer(bits, "bits"), mode = integer(mode_value, "mode");
    if (mode != 0 && mode != 1) refuse("mode", "expected 0 (values -1 or +1) or 1 (integers)");
    Real y = new_real(n);
    {
        py::gil_scoped_release free;
        genint_c(&n, &b, &mode, data(y));
    }
    return y;
}

py::object modpsk(py::handle symbols, py::handle phases, py::handle out) {
    Real u = real_array(symbols, "symbols");
    int n = count_of(u.shape(0), "symbols"), m = integer(phases, "phases");
    PairOutput o = pair_output(out, "out", n);
    {
        py::gil_scoped_release free;
        modpsk_c(&n, &m, in(u), data(o.i), data(o.q));
    }
    o.finish();
    return o.result;
}

Real demodpsk(py::handle signal, py::handle phases, py::handle out) {
    Pair p = pair_input(signal, "signal");
    int n = p.n, m = integer(phases, "phases");
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        demodpsk_c(&n, &m, in(p.i), in(p.q), data(y));
    }
    return y;
}

Real comp(py::handle u_value, py::handle amplitude, py::handle out) {
    Real u = real_array(u_value, "u");
    int n = count_of(u.shape(0), "u");
    double a = real(amplitude, "amplitude");
    Real y = real_output(out, "out", n);
    {
        py::gil_scoped_release free;
        comp_c(&n, &a, in(u), data(y));
    }
    return y;
}

py::tuple intsym(py::handle x_value, py::handle samples_per_symbol, py::handle last_sample, py::handle gain,
                 py::handle running_sum) {
    Real x = real_array(x_value, "x");
    int n = count_of(x.shape(0), "x"), f = integer(samples_per_symbol, "samples_per_symbol");
    if (f < 1) refuse("samples_per_symbol", "expected at least 1");
    int p = integer(last_sample, "last_sample");
    double r = real(gain, "gain"), s = real(running_sum, "running_sum");
    Real y = new_real(n);
    {
        py::gil_scoped_release free;
        intsym_c(&n, &f, &p, &r, in(x), data(y), &s);
    }
    return py::make_tuple(y, s);
}

std::vector<double> state_or_zeros(py::handle state, const char *name, int length) {
    if (state.is_none()) return std::vector<double>(static_cast<std::size_t>(length), 0.0);
    Real s = real_array(state, name);
    if (s.shape(0) != length) refuse(name, "expected " + std::to_string(length) + " values");
    return std::vector<double>(s.data(), s.data() + length);
}

Real taps_of(py::handle coefficients) {
    Real h = real_array(coefficients, "coefficients");
    if (h.shape(0) < 1) refuse("coefficients", "expected at least one coefficient");
    return h;
}

py::tuple nfilter(py::handle x_value, py::handle coefficients, py::handle state_value, py::handle out) {
    Real x = real_array(x_value, "x"), h = taps_of(coefficients);
    int n = count_of(x.shape(0), "x"), L = count_of(h.shape(0), "coefficients");
    Real s = copy_of(state_or_zeros(state_value, "state", L));
    Real y = real_output(out, "out", n);
    bool failed = false;
    {
        py::gil_scoped_release free;
        nfilter_c(&n, &L, in(x), in(h), data(y), data(s));
        failed = vexil_lib_take_failure() != 0;
    }
    if (failed) throw std::bad_alloc();
    return py::make_tuple(y, s);
}

// One block of n inputs through the filter by overlap-add; returns the n
// outputs and the state the next block adds to its first L-1 outputs.
py::tuple convolr(py::handle x_value, py::handle coefficients, py::handle state_value) {
    Real x = real_array(x_value, "x"), h = taps_of(coefficients);
    int n = count_of(x.shape(0), "x"), L = count_of(h.shape(0), "coefficients");
    if (n < 1) refuse("x", "expected at least one sample");
    const long total = long{n} + L - 1;
    if (total > INT_MAX) refuse("x", "the block and the filter together are too long");
    int N = static_cast<int>(total);
    std::vector<double> s = state_or_zeros(state_value, "state", L - 1);
    s.push_back(0.0);  // s[L-1] is not used, but is there
    std::vector<double> a0(x.data(), x.data() + n), a2(h.data(), h.data() + L);
    a0.resize(static_cast<std::size_t>(N), 0.0);
    a2.resize(static_cast<std::size_t>(N), 0.0);
    std::vector<double> a1(static_cast<std::size_t>(N)), a3(a1), a4(a1), a5(a1);
    bool failed = false;
    {
        py::gil_scoped_release free;
        convolr_c(&n, &L, &N, a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), s.data());
        failed = vexil_lib_take_failure() != 0;
    }
    if (failed) throw std::bad_alloc();
    a4.resize(static_cast<std::size_t>(n));
    s.pop_back();
    return py::make_tuple(copy_of(a4), copy_of(s));
}

Real surecht(py::handle x_value, py::handle factor, py::handle mode_value, py::handle phase) {
    Real x = real_array(x_value, "x");
    int n = count_of(x.shape(0), "x"), L = integer(factor, "factor"), mode = integer(mode_value, "mode");
    int k = integer(phase, "phase");
    if (L < 1) refuse("factor", "expected at least 1");
    if (mode != 0 && mode != 1) refuse("mode", "expected 0 (zeros inserted) or 1 (held)");
    Real y = new_real(count_of(py::ssize_t{n} * L, "x"));
    {
        py::gil_scoped_release free;
        surecht_c(&mode, &n, &L, &k, in(x), data(y));
    }
    return y;
}

Real sousecht(py::handle x_value, py::handle factor, py::handle phase) {
    Real x = real_array(x_value, "x");
    int n = count_of(x.shape(0), "x"), L = integer(factor, "factor"), k = integer(phase, "phase");
    if (L < 1) refuse("factor", "expected at least 1");
    if (k < 0) refuse("phase", "expected at least 0");
    Real y = new_real(k < n ? (n - k + L - 1) / L : 0);
    {
        py::gil_scoped_release free;
        sousecht_c(&n, &L, &k, in(x), data(y));
    }
    return y;
}

py::tuple overlaprsr(py::handle x_value, py::handle state_value) {
    Real x = real_array(x_value, "x"), z0 = real_array(state_value, "state");
    int n = count_of(x.shape(0), "x"), nz = count_of(z0.shape(0), "state");
    Real z = copy_of(std::vector<double>(z0.data(), z0.data() + nz));
    Real y = new_real(count_of(py::ssize_t{n} + nz, "x"));
    {
        py::gil_scoped_release free;
        overlaprsr_c(&n, &nz, in(x), data(y), data(z));
    }
    return py::make_tuple(y, z);
}

py::tuple cpf(py::handle events, py::handle set_a, py::handle set_b) {
    int ev = integer(events, "events");
    Real sa = real_array(set_a, "set_a");
    int n = count_of(sa.shape(0), "set_a");
    sa = state_array(set_a, "set_a", n);
    Real sb = state_array(set_b, "set_b", n);
    Real up = new_real(n), down = new_real(n);
    {
        py::gil_scoped_release free;
        cpf_c(&n, &ev, data(sa), data(sb), data(up), data(down));
    }
    return py::make_tuple(up, down);
}

py::tuple cpft(py::handle events, py::handle flag_value, py::handle reset_delay, py::handle set_a,
               py::handle set_b, py::handle reset_pending, py::handle event_delays) {
    int ev = integer(events, "events"), flag = integer(flag_value, "flag");
    Real q = real_array(reset_delay, "reset_delay");
    int n = count_of(q.shape(0), "reset_delay");
    Real sa = state_array(set_a, "set_a", n), sb = state_array(set_b, "set_b", n);
    Real sc = state_array(reset_pending, "reset_pending", n);
    Real evout = state_array(event_delays, "event_delays", n);
    Real up = new_real(n), down = new_real(n);
    {
        py::gil_scoped_release free;
        cpft_c(&n, &ev, &flag, in(q), data(sa), data(sb), data(evout), data(up), data(down), data(sc));
    }
    return py::make_tuple(up, down);
}

Real chargepump(py::handle up_value, py::handle down_value, py::handle source, py::handle sink,
                py::handle leakage, py::handle mode_value) {
    Real up = real_array(up_value, "up"), down = real_array(down_value, "down");
    int n = count_of(up.shape(0), "up");
    if (down.shape(0) != n) refuse("down", "expected as many entries as up (" + std::to_string(n) + ")");
    RealEntries c1(source, "source_current", n, 0), c2(sink, "sink_current", n, 1), c3(leakage, "leakage", n, 2);
    int mode = integer(mode_value, "mode");
    Real y = new_real(n);
    {
        py::gil_scoped_release free;
        chargepump_c(&n, in(up), in(down), c1.data(), &mode, c2.data(), c3.data(), data(y));
    }
    return y;
}

Real codinser(py::handle a_value, py::handle b_value) {
    Real a = real_array(a_value, "a"), b = real_array(b_value, "b");
    int na = count_of(a.shape(0), "a"), nb = count_of(b.shape(0), "b");
    Real y = new_real(count_of(py::ssize_t{na} * nb, "b"));
    {
        py::gil_scoped_release free;
        codinser_c(&na, &nb, in(a), in(b), data(y));
    }
    return y;
}

Real decod(py::handle a_value, py::handle b_value) {
    Real a = real_array(a_value, "a"), b = real_array(b_value, "b");
    int na = count_of(a.shape(0), "a");
    if (na < 1) refuse("a", "expected a code of at least one value");
    int r = count_of(b.shape(0), "b") / na;
    Real y = new_real(r);
    {
        py::gil_scoped_release free;
        decod_c(&na, &r, in(a), in(b), data(y));
    }
    return y;
}

}  // namespace

// MASH modulators of order 1, 2, 3 on one array of state: z[0 ... K-1], the
// stages, then the past outputs the order keeps (0, 1 and 3 values).
int mash_state_length(int order) { return order == 1 ? 1 : order == 2 ? 3 : 6; }

py::tuple mash_call(int order, const Real &x, double r, Real &z) {
    int n = count_of(x.shape(0), "x");
    Real y = new_real(n), aux1 = new_real(n), aux2 = new_real(n);
    {
        py::gil_scoped_release free;
        double *zs = data(z);
        double *xs = const_cast<double *>(x.data());
        switch (order) {
            case 1: mash1_c(&n, &r, xs, zs, zs + 1, data(y), data(aux1)); break;
            case 2: mash2_c(&n, &r, xs, zs, zs + 2, data(y), data(aux1), data(aux2)); break;
            default: mash3_c(&n, &r, xs, zs, zs + 3, data(y), data(aux1), data(aux2)); break;
        }
    }
    if (order == 1) return py::make_tuple(y, aux1);
    return py::make_tuple(y, aux1, aux2);
}

void add_companion(py::module_ &m) {
    m.def("seed", [](unsigned long long seed) { vexil_lib_seed(seed); },
          "seed(seed)\nSeeds the calling thread's companion generator (xoshiro256++); the same seed gives the\n"
          "same draws afterwards.  Other threads are not affected.", "seed"_a);
    m.def("jump", [](unsigned long long point, unsigned long long replica) { vexil_lib_jump(point, replica); },
          "jump(point, replica=0)\nJumps the calling thread's companion generator ahead to the stream of work\n"
          "item (point, replica), as the simulator does for a sweep's replicas.", "point"_a, "replica"_a = 0);
    m.def("noiseiq", &noiseiq, doc("", "awgn",
          "noiseiq(n, deviation=1.0, mean=0.0, out=None) -> complex128 array (or the pair out=(I, Q))\n"
          "n independent N(mean, deviation^2) values in each of I and Q (noiseiq_c)."),
          "n"_a, "deviation"_a = 1.0, "mean"_a = 0.0, "out"_a = py::none());
    m.def("noiseblk", &noiseblk, doc("", "gencw",
          "noiseblk(n, kind=1, spread=1.0, mean=0.0, out=None) -> float64 array\n"
          "kind 1: mean + spread*g, g from N(0, 1); kind 2: uniform on [mean - spread, mean + spread)\n"
          "(noiseblk_c)."),
          "n"_a, "kind"_a = 1, "spread"_a = 1.0, "mean"_a = 0.0, "out"_a = py::none());
    m.def("cmplxa", &cmplxa, doc("", "awgn",
          "cmplxa(a, b, sign=1, out=None) -> complex128 array (or the pair out=(I, Q))\n"
          "a + sign*b, a and b complex arrays or (I, Q) pairs (cmplxa_c)."),
          "a"_a, "b"_a, "sign"_a = 1, "out"_a = py::none());
    m.def("cmplxm", &cmplxm, doc("", "vectmultcmplx",
          "cmplxm(a, b, out=None) -> complex128 array (or the pair out=(I, Q))\n"
          "The products a*b, entry by entry, as (ar*br - ai*bi) + j(ar*bi + ai*br) (cmplxm_c)."),
          "a"_a, "b"_a, "out"_a = py::none());
    m.def("cw", &cw, doc("", "gencw",
          "cw(n, amplitude=1.0, step=pi/2, mode=3, phase=0.0) -> (samples, phase)\n"
          "amplitude*cos (mode 1, float64), sin (mode 2) or both (mode 3, complex cos + j sin) of\n"
          "phase + i*step; the phase after them is brought back into [0, 2 pi) (cw_c)."),
          "n"_a, "amplitude"_a = 1.0, "step"_a = 1.5707963267948966, "mode"_a = 3, "phase"_a = 0.0);
    m.def("mllsrs", &mllsrs, doc("", "genmllsrs",
          "mllsrs(n, stages, taps, register=1) -> (chips, register)\n"
          "n chips +-1 of a shift register of `stages` stages (1 ... 31) with feedback taps sum c_k 2^k of\n"
          "p(x) = x^stages + sum c_k x^k, and its contents after them (mllsrs_c).  ShiftRegister keeps them."),
          "n"_a, "stages"_a, "taps"_a, "register"_a = 1);
    m.def("gold", &gold, doc("", "gengold",
          "gold(n, stages, taps, taps_two, register=1, register_two=1) -> (chips, register, register_two)\n"
          "The products of two registers' chips (gold_c)."),
          "n"_a, "stages"_a, "taps"_a, "taps_two"_a, "register"_a = 1, "register_two"_a = 1);
    m.def("genint", &genint,
          "genint(n, bits=1, mode=1) -> float64 array\nFrom the companion generator: mode 0 gives -1 or +1,\n"
          "mode 1 integers 0 ... 2^bits - 1 (genint_c).",
          "n"_a, "bits"_a = 1, "mode"_a = 1);
    m.def("modpsk", &modpsk, doc("", "modpsk",
          "modpsk(symbols, phases=4, out=None) -> complex128 array\nOne number of phases for all entries\n"
          "(modpsk_c); vexil.modpsk takes one per entry."),
          "symbols"_a, "phases"_a = 4, "out"_a = py::none());
    m.def("demodpsk", &demodpsk, doc("", "demodpsk",
          "demodpsk(signal, phases=4, out=None) -> float64 array\nOne number of phases for all entries\n"
          "(demodpsk_c)."),
          "signal"_a, "phases"_a = 4, "out"_a = py::none());
    m.def("comp", &comp, doc("", "comp",
          "comp(u, amplitude=1.0, out=None) -> float64 array\nOne amplitude for all entries (comp_c)."),
          "u"_a, "amplitude"_a = 1.0, "out"_a = py::none());
    m.def("intsym", &intsym, doc("", "int_symb",
          "intsym(x, samples_per_symbol, last_sample=0, gain=1.0, running_sum=0.0) -> (y, running_sum)\n"
          "Integrate and dump: the sum of gain*x, restarted after every sample i with\n"
          "i mod samples_per_symbol = last_sample (intsym_c)."),
          "x"_a, "samples_per_symbol"_a, "last_sample"_a = 0, "gain"_a = 1.0, "running_sum"_a = 0.0);
    m.def("nfilter", &nfilter, doc("", "nfilter",
          "nfilter(x, coefficients, state=None, out=None) -> (y, state)\n"
          "y[i] = sum_k h[k] x[i-k], the inputs before x[0] from state (the last len(h) inputs, most recent\n"
          "first; zeros when None), and the state after x (nfilter_c).  FirFilter keeps it."),
          "x"_a, "coefficients"_a, "state"_a = py::none(), "out"_a = py::none());
    m.def("convolr", &convolr, doc("", "convol",
          "convolr(x, coefficients, state=None) -> (y, state)\n"
          "The same filter on a block by overlap-add (through an FFT when that is faster); state holds\n"
          "the len(h)-1 values earlier blocks still add (convolr_c)."),
          "x"_a, "coefficients"_a, "state"_a = py::none());
    m.def("surecht", &surecht, doc("", "surecht",
          "surecht(x, factor, mode=0, phase=0) -> float64 array of len(x)*factor\n"
          "mode 0: each x at place phase mod factor of its group, zeros elsewhere; mode 1: held (surecht_c)."),
          "x"_a, "factor"_a, "mode"_a = 0, "phase"_a = 0);
    m.def("sousecht", &sousecht, doc("", "sousecht",
          "sousecht(x, factor, phase=0) -> float64 array\ny[j] = x[phase + j*factor] (sousecht_c)."),
          "x"_a, "factor"_a, "phase"_a = 0);
    m.def("overlaprsr", &overlaprsr, doc("", "overlaprsr",
          "overlaprsr(x, state) -> (y, state)\ny = [state, x], then state = the last len(state) values of y\n"
          "(overlaprsr_c)."),
          "x"_a, "state"_a);
    m.def("cpf", &cpf, doc("", "cpf",
          "cpf(events, set_a, set_b) -> (up, down)\nThe phase-frequency detector: events 1 (reference edge),\n"
          "2 (feedback edge) or 3; set_a, set_b (float64 arrays, one entry a channel) are updated in place\n"
          "(cpf_c)."),
          "events"_a, "set_a"_a, "set_b"_a);
    m.def("cpft", &cpft, doc("", "cpft",
          "cpft(events, flag, reset_delay, set_a, set_b, reset_pending, event_delays) -> (up, down)\n"
          "The detector with a reset delay per channel; flag 1 the outputs, 3 the event dates written into\n"
          "event_delays; the states are updated in place (cpft_c)."),
          "events"_a, "flag"_a, "reset_delay"_a, "set_a"_a, "set_b"_a, "reset_pending"_a, "event_delays"_a);
    m.def("chargepump", &chargepump, doc("", "pompecharge",
          "chargepump(up, down, source_current=1.0, sink_current=1.0, leakage=0.0, mode=0) -> float64 array\n"
          "source*up - sink*down + leakage; mode 1 reads up and down as logic levels (chargepump_c)."),
          "up"_a, "down"_a, "source_current"_a = 1.0, "sink_current"_a = 1.0, "leakage"_a = 0.0, "mode"_a = 0);
    m.def("codinser", &codinser, doc("", "codinservec",
          "codinser(a, b) -> float64 array\ny[i*len(b) + j] = a[i]*b[j]: symbols a spread by the code b\n"
          "(codinser_c)."),
          "a"_a, "b"_a);
    m.def("decod", &decod, doc("", "decodvec",
          "decod(a, b) -> float64 array\nThe correlation of each stretch of len(a) values of b with the code\n"
          "a, over len(a): despreading (decod_c)."),
          "a"_a, "b"_a);
    for (int order = 1; order <= 3; ++order) {
        const std::string name = "mash" + std::to_string(order);
        const std::string usage = name + "(x, level, state) -> (y, aux1" + (order > 1 ? ", aux2)" : ")") +
                                  "\nThe MASH modulator of order " + std::to_string(order) +
                                  " (" + name + "_c); state, a float64 array of " +
                                  std::to_string(mash_state_length(order)) +
                                  " values (the stages, then the past outputs), is updated in place.  Mash keeps it.";
        m.def(name.c_str(), [order](py::handle x_value, py::handle level, py::handle state) {
            Real x = real_array(x_value, "x");
            Real z = real_output(state, "state", mash_state_length(order));
            return mash_call(order, x, real(level, "level"), z);
        }, doc("", "mash", usage.c_str()), "x"_a, "level"_a, "state"_a);
    }
}

}  // namespace vexil::python
