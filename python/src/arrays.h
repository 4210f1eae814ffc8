// Arguments from Python to the kernels: NumPy arrays (or what converts to
// them) checked for shape and type, with a ValueError naming the argument,
// and taken without a copy when they already are contiguous float64.
#ifndef VEXIL_PYTHON_ARRAYS_H
#define VEXIL_PYTHON_ARRAYS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace vexil::python {

namespace py = pybind11;

using Real = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Complex = py::array_t<std::complex<double>, py::array::c_style>;

[[noreturn]] void refuse(const char *name, const std::string &why);

// A count the kernels can take (0 ... INT_MAX).
int count_of(py::ssize_t n, const char *name);

// A one-dimensional array of real numbers.
Real real_array(py::handle value, const char *name);
// The same, written by a kernel: float64, contiguous, writable, n entries.
Real real_output(py::handle out, const char *name, py::ssize_t n);
Real new_real(py::ssize_t n);  // zeros

// A parameter of every entry, as the kernel reads it: one number for all,
// or one per entry (n of them).  An array that already has the kernel's
// type (contiguous int32 for integers, float64 for reals) is read where it
// is; other arrays are converted, integers checked to be whole numbers of
// int's range.  One number is repeated n times into a buffer kept per
// thread and per slot (0 ... 2: the parameters of one call), so that calls
// with the same number do not fill it again.
class IntEntries {
public:
    IntEntries(py::handle value, const char *name, int n, int slot);
    int *data() const { return data_; }

private:
    py::object keep_;
    std::vector<int> own_;
    int *data_ = nullptr;
};

class RealEntries {
public:
    RealEntries(py::handle value, const char *name, int n, int slot);
    double *data() const { return data_; }

private:
    Real keep_;
    double *data_ = nullptr;
};

// The number of entries a parameter gives when it is an array (-1: a scalar).
py::ssize_t entries_of(py::handle value, const char *name);

int integer(py::handle value, const char *name);
double real(py::handle value, const char *name);

// An I/Q pair: a complex array (or a list of complex numbers), or a tuple
// (I, Q) of real arrays of one length.  A complex array is split into two fresh arrays.
struct Pair {
    Real i, q;
    int n = 0;
};
Pair pair_input(py::handle value, const char *name);

// Where a kernel writes an I/Q pair: out is None (a new complex array),
// a complex array of n entries, or a tuple (I, Q) of real outputs, which the
// kernel then writes directly.
struct PairOutput {
    Real i, q;
    py::object result;  // what the call returns
    Complex complex;    // filled from i, q after the call, unless empty
    bool interleave = false;
    void finish();      // copies i, q into the complex array when needed
};
PairOutput pair_output(py::handle out, const char *name, int n);

}  // namespace vexil::python

#endif
