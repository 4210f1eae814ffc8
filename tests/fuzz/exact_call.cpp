#include "exact_call.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "vexil_common/block_call.h"

namespace vexil::fuzz {

namespace {

thread_local bool g_inside_block = false;

// Marks the block's own run, also when it throws.
struct InsideBlock {
    InsideBlock() { g_inside_block = true; }
    ~InsideBlock() { g_inside_block = false; }
};

// A heap array of exactly n entries (n may be 0: any access is then past
// the end), holding a copy of v.
template <class T>
std::unique_ptr<T[]> exact_copy(const std::vector<T> &v) {
    std::unique_ptr<T[]> a(new T[v.size()]);
    std::copy(v.begin(), v.end(), a.get());
    return a;
}

// Takes the length from v, so v must still have the size it had when a was made.
template <class T>
void copy_back(const std::unique_ptr<T[]> &a, std::vector<T> &v) {
    std::copy(a.get(), a.get() + v.size(), v.begin());
}

// buffers owns the arrays; pointers and sizes are the tables handed to the block. Because they are
// separate, an overwritten table entry cannot lose a buffer and shows up as a difference from it.
struct Ports {
    std::vector<std::unique_ptr<double[]>> buffers;
    std::unique_ptr<double *[]> pointers;
    std::unique_ptr<int[]> sizes;

    explicit Ports(const std::vector<std::vector<double>> &ports)
        : pointers(new double *[ports.size()]), sizes(new int[ports.size()]) {
        for (size_t i = 0; i < ports.size(); ++i) {
            buffers.push_back(exact_copy(ports[i]));
            pointers[i] = buffers.back().get();
            sizes[i] = static_cast<int>(ports[i].size());
        }
    }
    void copy_back_to(std::vector<std::vector<double>> &ports) const {
        for (size_t i = 0; i < ports.size(); ++i) copy_back(buffers[i], ports[i]);
    }
};

}  // namespace

bool inside_block_call() { return g_inside_block; }

namespace {

// Compares bytes, since == would call an unchanged NaN different and miss 0.0 turned into -0.0.
template <class T>
bool same_as(const std::unique_ptr<T[]> &a, const std::vector<T> &v) {
    return std::equal(v.begin(), v.end(), a.get(), [](const T &x, const T &y) {
        return std::memcmp(&x, &y, sizeof(T)) == 0;
    });
}

}  // namespace

HostOwnedChanges call_exact(void *function, Record &r, int flag, double t, WorkSlot &work) {
    auto z = exact_copy(r.z), x = exact_copy(r.x), xd = exact_copy(r.xd);
    auto rpar = exact_copy(r.rpar), evout = exact_copy(r.evout);
    auto ipar = exact_copy(r.ipar);
    Ports in(r.in), out(r.out);
    int nz = static_cast<int>(r.z.size()), nx = static_cast<int>(r.x.size());
    int nrpar = static_cast<int>(r.rpar.size()), nipar = static_cast<int>(r.ipar.size());
    int nin = static_cast<int>(r.in.size()), nout = static_cast<int>(r.out.size());
    int nev = static_cast<int>(r.evout.size());
    HostOwnedChanges changed;
    auto note = [&changed](bool same, const char *what) {
        if (same) return;
        if (!changed.empty()) changed += ' ';
        changed += what;
    };

    BlockArrays a;
    a.nz = nz;
    a.z = z.get();
    a.nx = nx;
    a.x = x.get();
    a.xd = xd.get();
    a.nin = nin;
    a.insz = in.sizes.get();
    a.inptr = in.pointers.get();
    a.nout = nout;
    a.outsz = out.sizes.get();
    a.outptr = out.pointers.get();
    a.nevout = nev;
    a.evout = evout.get();
    a.nrpar = nrpar;
    a.rpar = rpar.get();
    a.nipar = nipar;
    a.ipar = ipar.get();
    if (r.form == Form::record) {
        // The work slot lives in an array of its own, one pointer long.
        std::unique_ptr<void *[]> slot(new void *[1]);
        slot[0] = work.slot;
        a.work = slot.get();
        BlockCall call(reinterpret_cast<scicos_record_fn>(function), a);
        {
            const InsideBlock inside;
            call(flag, r.nevprt, t);
        }
        work.slot = slot[0];
        const scicos_block &b = call.record();
        note(b.nz == nz && b.nx == nx && b.nin == nin && b.nout == nout && b.nevout == nev &&
                 b.nrpar == nrpar && b.nipar == nipar,
             "counts");
        note(b.z == z.get() && b.x == x.get() && b.xd == xd.get() && b.rpar == rpar.get() &&
                 b.ipar == ipar.get() && b.evout == evout.get() && b.insz == in.sizes.get() &&
                 b.inptr == in.pointers.get() && b.outsz == out.sizes.get() &&
                 b.outptr == out.pointers.get() && b.work == slot.get(),
             "record pointers");
    } else {
        scicos_block b = lay_out_record(a, 2);
        b.nevprt = r.nevprt;
        ArglistScalars s = arglist_scalars(b, flag, t);
        {
            const InsideBlock inside;
            call_arglist(reinterpret_cast<scicos_arglist_fn>(function), b, s);
        }
        note(s.flag == flag, "flag");
        note(s.nz == nz && s.nx == nx && s.nin == nin && s.nout == nout && s.ntvec == nev &&
                 s.nrpar == nrpar && s.nipar == nipar,
             "counts");
    }
    bool tables = true;
    for (size_t i = 0; i < r.in.size(); ++i)
        tables = tables && in.pointers[i] == in.buffers[i].get() &&
                 in.sizes[i] == static_cast<int>(r.in[i].size());
    for (size_t i = 0; i < r.out.size(); ++i)
        tables = tables && out.pointers[i] == out.buffers[i].get() &&
                 out.sizes[i] == static_cast<int>(r.out[i].size());
    note(tables, "port tables");
    bool inputs = true;
    for (size_t i = 0; i < r.in.size(); ++i) inputs = inputs && same_as(in.buffers[i], r.in[i]);
    note(inputs, "inputs");
    note(same_as(rpar, r.rpar), "rpar");
    note(same_as(ipar, r.ipar), "ipar");
    copy_back(z, r.z);
    copy_back(x, r.x);
    copy_back(xd, r.xd);
    copy_back(evout, r.evout);
    out.copy_back_to(r.out);
    return changed;
}

}  // namespace vexil::fuzz
