// Kernels whose state lives between calls, kept in small objects: a FIR
// filter, a shift register, a MASH modulator and a noise source with a seed
// of its own.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "arrays.h"
#include "bindings.h"
#include "docs.h"
#include "vexil_lib.h"

namespace vexil::python {

int mash_state_length(int order);
py::tuple mash_call(int order, const Real &x, double r, Real &z);

namespace {

using namespace py::literals;

Real copy(const Real &a) {
    Real c(a.shape(0));
    std::copy(a.data(), a.data() + a.shape(0), c.mutable_data());
    return c;
}

Real copy_array(py::handle value, const char *name) {
    Real a = real_array(value, name);
    Real copy(a.shape(0));
    std::copy(a.data(), a.data() + a.shape(0), copy.mutable_data());
    return copy;
}

// nfilter_c with its state: the last L inputs, most recent first.
class FirFilter {
public:
    explicit FirFilter(py::handle coefficients) : h_(copy_array(coefficients, "coefficients")) {
        if (h_.shape(0) < 1) refuse("coefficients", "expected at least one coefficient");
        taps_ = count_of(h_.shape(0), "coefficients");
        state_ = new_real(taps_);
    }
    Real filter(py::handle x_value, py::handle out) {
        Real x = real_array(x_value, "x");
        int n = count_of(x.shape(0), "x");
        Real y = real_output(out, "out", n);
        bool failed = false;
        {
            py::gil_scoped_release free;
            nfilter_c(&n, &taps_, const_cast<double *>(x.data()), const_cast<double *>(h_.data()), y.mutable_data(),
                      state_.mutable_data());
            failed = vexil_lib_take_failure() != 0;
        }
        if (failed) throw std::bad_alloc();
        return y;
    }
    void reset() { std::fill(state_.mutable_data(), state_.mutable_data() + taps_, 0.0); }
    // Copies: the filter's own arrays change only through its calls.
    Real coefficients() const { return copy(h_); }
    Real state() const { return copy(state_); }
    void set_state(py::handle value) {
        Real s = real_array(value, "state");
        if (s.shape(0) != taps_) refuse("state", "expected " + std::to_string(taps_) + " values");
        std::copy(s.data(), s.data() + taps_, state_.mutable_data());
    }

private:
    Real h_, state_;
    int taps_ = 0;
};

// mllsrs_c with its register contents.
class ShiftRegister {
public:
    ShiftRegister(py::handle stages, py::handle taps, py::handle reg)
        : stages_(integer(stages, "stages")), taps_(integer(taps, "taps")), register_(integer(reg, "register")) {
        if (stages_ < 1 || stages_ > 31) refuse("stages", "expected 1 ... 31");
    }
    Real chips(py::handle n_value) {
        int n = integer(n_value, "n");
        if (n < 0) refuse("n", "expected a count of at least 0");
        Real y = new_real(n);
        {
            py::gil_scoped_release free;
            mllsrs_c(&stages_, &n, y.mutable_data(), &register_, &taps_);
        }
        return y;
    }
    int stages_, taps_, register_;
};

// mash1_c, mash2_c or mash3_c with their stages and past outputs.
class Mash {
public:
    Mash(py::handle order, py::handle level) : order_(integer(order, "order")), level_(real(level, "level")) {
        if (order_ < 1 || order_ > 3) refuse("order", "expected 1, 2 or 3");
        state_ = new_real(mash_state_length(order_));
    }
    py::object modulate(py::handle x_value, bool outputs) {
        Real x = real_array(x_value, "x");
        py::tuple all = mash_call(order_, x, level_, state_);
        return outputs ? py::object(all) : py::object(all[0]);
    }
    int order_;
    double level_;
    Real state_;
};

// A thread of its own, on which every call of the object runs: the
// companion generator is per thread, so the source's draws follow from its
// seed alone, whatever else the program draws.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void run(const std::function<void()> &task) {
        std::unique_lock<std::mutex> lock(mutex_);
        task_ = &task;
        wake_.notify_all();
        done_.wait(lock, [this] { return task_ == nullptr; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || task_ != nullptr; });
            if (task_ != nullptr) {
                (*task_)();
                task_ = nullptr;
                done_.notify_all();
            } else if (stop_) {
                return;
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()> *task_ = nullptr;
    bool stop_ = false;
    std::thread thread_;
};

class NoiseSource {
public:
    NoiseSource(unsigned long long seed, py::handle deviation, py::handle mean)
        : deviation_(real(deviation, "deviation")), mean_(real(mean, "mean")) {
        py::gil_scoped_release free;
        worker_.run([seed] { vexil_lib_seed(seed); });
    }
    py::object complex(py::handle n_value, py::handle out) {
        int n = integer(n_value, "n");
        if (n < 0) refuse("n", "expected a count of at least 0");
        PairOutput o = pair_output(out, "out", n);
        double *i = o.i.mutable_data(), *q = o.q.mutable_data();
        {
            py::gil_scoped_release free;
            std::lock_guard<std::mutex> one_call(calls_);
            worker_.run([&] { noiseiq_c(&n, &deviation_, &mean_, i, q); });
        }
        o.finish();
        return o.result;
    }
    Real real_values(py::handle n_value, py::handle kind_value, py::handle out) {
        int n = integer(n_value, "n"), kind = integer(kind_value, "kind");
        if (n < 0) refuse("n", "expected a count of at least 0");
        if (kind != 1 && kind != 2) refuse("kind", "expected 1 (Gaussian) or 2 (uniform)");
        Real y = real_output(out, "out", n);
        double *ys = y.mutable_data();
        {
            py::gil_scoped_release free;
            std::lock_guard<std::mutex> one_call(calls_);
            worker_.run([&] { noiseblk_c(&n, &kind, &deviation_, &mean_, ys); });
        }
        return y;
    }
    double deviation_, mean_;

private:
    std::mutex calls_;
    Worker worker_;
};

}  // namespace

void add_objects(py::module_ &m) {
    py::class_<FirFilter>(m, "FirFilter", doc("", "nfilter",
        "FirFilter(coefficients): y = f(x) or f.filter(x, out=None) filters x, the inputs before it taken\n"
        "from the calls before (nfilter_c, each output summed over k in increasing order); state holds the\n"
        "last len(coefficients) inputs, most recent first; reset() clears it."))
        .def(py::init<py::handle>(), "coefficients"_a)
        .def("filter", &FirFilter::filter, "x"_a, "out"_a = py::none())
        .def("__call__", &FirFilter::filter, "x"_a, "out"_a = py::none())
        .def("reset", &FirFilter::reset)
        .def_property_readonly("coefficients", &FirFilter::coefficients)
        .def_property("state", &FirFilter::state, &FirFilter::set_state);
    py::class_<ShiftRegister>(m, "ShiftRegister", doc("", "genmllsrs",
        "ShiftRegister(stages, taps, register=1): chips(n) gives the next n chips +-1 of the sequence\n"
        "(mllsrs_c); register holds the contents between calls."))
        .def(py::init<py::handle, py::handle, py::handle>(), "stages"_a, "taps"_a, "register"_a = 1)
        .def("chips", &ShiftRegister::chips, "n"_a)
        .def_readonly("stages", &ShiftRegister::stages_)
        .def_readonly("taps", &ShiftRegister::taps_)
        .def_readwrite("register", &ShiftRegister::register_);
    py::class_<Mash>(m, "Mash", doc("", "mash",
        "Mash(order=3, level=1.0): modulate(x) gives the MASH modulator's output for x, its stages and past\n"
        "outputs kept between calls (mash1_c, mash2_c, mash3_c); modulate(x, outputs=True) also gives\n"
        "the last stage's state after each sample and the first stage's output."))
        .def(py::init<py::handle, py::handle>(), "order"_a = 3, "level"_a = 1.0)
        .def("modulate", &Mash::modulate, "x"_a, "outputs"_a = false)
        .def_readonly("order", &Mash::order_)
        .def_readonly("level", &Mash::level_)
        .def_property_readonly("state", [](const Mash &s) { return copy(s.state_); });
    py::class_<NoiseSource>(m, "NoiseSource", doc("", "awgn",
        "NoiseSource(seed, deviation=1.0, mean=0.0): complex(n) gives n complex values, N(mean, deviation^2)\n"
        "in each of I and Q (noiseiq_c); real(n, kind=1) n real ones (noiseblk_c: 1 Gaussian, 2 uniform\n"
        "on [mean - deviation, mean + deviation)).  Its draws follow from its seed alone: the source runs its\n"
        "kernels on a thread of its own, whose companion generator nothing else touches."))
        .def(py::init<unsigned long long, py::handle, py::handle>(), "seed"_a, "deviation"_a = 1.0, "mean"_a = 0.0)
        .def("complex", &NoiseSource::complex, "n"_a, "out"_a = py::none())
        .def("real", &NoiseSource::real_values, "n"_a, "kind"_a = 1, "out"_a = py::none())
        .def_readonly("deviation", &NoiseSource::deviation_)
        .def_readonly("mean", &NoiseSource::mean_);
}

}  // namespace vexil::python
