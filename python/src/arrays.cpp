#include "arrays.h"

#include <climits>
#include <cmath>
#include <complex>
#include <cstring>

namespace vexil::python {

void refuse(const char *name, const std::string &why) {
    throw py::value_error(std::string(name) + ": " + why);
}

int count_of(py::ssize_t n, const char *name) {
    if (n < 0 || n > INT_MAX) refuse(name, "at most " + std::to_string(INT_MAX) + " entries");
    return static_cast<int>(n);
}

namespace {

bool real_kind(char kind) { return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f'; }

// The value as an array of real numbers of any dimension.
Real real_any(py::handle value, const char *name) {
    if (value.is_none()) refuse(name, "expected numbers, got None");
    py::array raw = py::array::ensure(value);
    if (!raw) {
        PyErr_Clear();
        refuse(name, "expected numbers");
    }
    const char kind = raw.dtype().kind();
    if (kind == 'c') refuse(name, "expected real numbers, got a complex array");
    if (!real_kind(kind)) refuse(name, std::string("expected real numbers, got dtype ") + std::string(py::str(raw.dtype())));
    Real real = Real::ensure(raw);
    if (!real) {
        PyErr_Clear();
        refuse(name, "cannot be read as float64");
    }
    return real;
}

}  // namespace

Real real_array(py::handle value, const char *name) {
    Real a = real_any(value, name);
    if (a.ndim() != 1) refuse(name, "expected a one-dimensional array, got " + std::to_string(a.ndim()) + " dimensions");
    count_of(a.shape(0), name);
    return a;
}

Real new_real(py::ssize_t n) {
    Real a(n);
    if (n > 0) std::fill(a.mutable_data(), a.mutable_data() + n, 0.0);
    return a;
}

Real real_output(py::handle out, const char *name, py::ssize_t n) {
    if (out.is_none()) return new_real(n);
    if (!py::isinstance<py::array>(out)) refuse(name, "expected a NumPy array to write into");
    py::array a = py::reinterpret_borrow<py::array>(out);
    if (!a.dtype().is(py::dtype::of<double>())) refuse(name, "expected a float64 array to write into");
    if (a.ndim() != 1 || a.shape(0) != n)
        refuse(name, "expected " + std::to_string(n) + " entries in one dimension");
    if (!(a.flags() & py::array::c_style)) refuse(name, "expected a contiguous array");
    if (!a.writeable()) refuse(name, "the array is read-only");
    return py::reinterpret_borrow<Real>(out);
}

py::ssize_t entries_of(py::handle value, const char *name) {
    Real a = real_any(value, name);
    if (a.ndim() == 0) return -1;
    if (a.ndim() != 1) refuse(name, "expected a number or a one-dimensional array");
    return a.shape(0);
}

namespace {

int whole(double v, const char *name) {
    if (!(v == std::floor(v)) || v < INT_MIN || v > INT_MAX) refuse(name, "expected integers of 32 bits");
    return static_cast<int>(v);
}

// One number repeated: the entries filled so far, per thread and slot.
template <class T>
struct Repeated {
    std::vector<T> values;
    T value{};
    bool same_bits(T v) const { return std::memcmp(&v, &value, sizeof v) == 0; }
    T *fill(T v, int n) {
        const std::size_t want = static_cast<std::size_t>(n);
        if (!same_bits(v)) {
            values.clear();
            value = v;
        }
        if (values.size() < want) values.resize(want, v);
        return values.data();
    }
};

constexpr int kSlots = 3;

template <class T>
T *repeated(int slot, T v, int n) {
    thread_local Repeated<T> buffers[kSlots];
    return buffers[slot].fill(v, n);
}

void check_entries(const py::array &a, const char *name, int n) {
    if (a.ndim() != 1 || a.shape(0) != n) refuse(name, "expected one number or " + std::to_string(n) + " of them");
}

}  // namespace

IntEntries::IntEntries(py::handle value, const char *name, int n, int slot) {
    if (py::isinstance<py::array>(value)) {
        py::array a = py::reinterpret_borrow<py::array>(value);
        if (a.dtype().is(py::dtype::of<int>()) && (a.flags() & py::array::c_style) && a.ndim() == 1) {
            check_entries(a, name, n);
            keep_ = a;
            data_ = static_cast<int *>(const_cast<void *>(a.data()));
            return;
        }
    }
    Real a = real_any(value, name);
    if (a.ndim() == 0) {
        data_ = repeated<int>(slot, whole(a.data()[0], name), n);
        return;
    }
    check_entries(a, name, n);
    own_.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) own_.push_back(whole(a.data()[k], name));
    data_ = own_.data();
}

RealEntries::RealEntries(py::handle value, const char *name, int n, int slot) {
    keep_ = real_any(value, name);
    if (keep_.ndim() == 0) {
        data_ = repeated<double>(slot, keep_.data()[0], n);
        return;
    }
    check_entries(keep_, name, n);
    data_ = const_cast<double *>(keep_.data());
}

int integer(py::handle value, const char *name) {
    Real a = real_any(value, name);
    if (a.ndim() != 0) refuse(name, "expected one integer");
    return whole(a.data()[0], name);
}

double real(py::handle value, const char *name) {
    Real a = real_any(value, name);
    if (a.ndim() != 0) refuse(name, "expected one number");
    return a.data()[0];
}

Pair pair_input(py::handle value, const char *name) {
    Pair p;
    // Only a tuple is a pair: a list is the entries themselves.
    if (py::isinstance<py::tuple>(value)) {
        py::tuple s = py::reinterpret_borrow<py::tuple>(value);
        if (s.size() != 2) refuse(name, "expected a complex array or a pair (I, Q)");
        p.i = real_array(s[0], name);
        p.q = real_array(s[1], name);
        if (p.i.shape(0) != p.q.shape(0))
            refuse(name, "I and Q differ in length (" + std::to_string(p.i.shape(0)) + " and " +
                             std::to_string(p.q.shape(0)) + ")");
        p.n = count_of(p.i.shape(0), name);
        return p;
    }
    py::array raw = py::array::ensure(value);
    if (!raw) {
        PyErr_Clear();
        refuse(name, "expected a complex array or a pair (I, Q)");
    }
    if (raw.dtype().kind() != 'c' && !real_kind(raw.dtype().kind()))
        refuse(name, "expected a complex array or a pair (I, Q)");
    using AnyComplex = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;
    AnyComplex c = AnyComplex::ensure(raw);
    if (!c) {
        PyErr_Clear();
        refuse(name, "cannot be read as complex128");
    }
    if (c.ndim() != 1) refuse(name, "expected a one-dimensional array");
    p.n = count_of(c.shape(0), name);
    p.i = Real(p.n);
    p.q = Real(p.n);
    const std::complex<double> *z = c.data();
    double *i = p.i.mutable_data(), *q = p.q.mutable_data();
    for (int k = 0; k < p.n; ++k) {
        i[k] = z[k].real();
        q[k] = z[k].imag();
    }
    return p;
}

PairOutput pair_output(py::handle out, const char *name, int n) {
    PairOutput o;
    if (py::isinstance<py::tuple>(out)) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(out);
        if (t.size() != 2) refuse(name, "expected a complex array or a pair (I, Q) to write into");
        o.i = real_output(t[0], name, n);
        o.q = real_output(t[1], name, n);
        if (n > 0 && o.i.data() == o.q.data()) refuse(name, "I and Q must be two arrays");
        o.result = py::make_tuple(o.i, o.q);
        return o;
    }
    if (out.is_none()) {
        o.complex = Complex(n);
    } else {
        if (!py::isinstance<py::array>(out)) refuse(name, "expected a complex array or a pair (I, Q) to write into");
        py::array a = py::reinterpret_borrow<py::array>(out);
        if (!a.dtype().is(py::dtype::of<std::complex<double>>()) || a.ndim() != 1 || a.shape(0) != n ||
            !(a.flags() & py::array::c_style) || !a.writeable())
            refuse(name, "expected a writable contiguous complex128 array of " + std::to_string(n) + " entries");
        o.complex = py::reinterpret_borrow<Complex>(out);
    }
    o.i = new_real(n);
    o.q = new_real(n);
    o.interleave = true;
    o.result = o.complex;
    return o;
}

void PairOutput::finish() {
    if (!interleave) return;
    const py::ssize_t n = complex.shape(0);
    std::complex<double> *z = complex.mutable_data();
    const double *a = i.data(), *b = q.data();
    for (py::ssize_t k = 0; k < n; ++k) z[k] = {a[k], b[k]};
}

}  // namespace vexil::python
