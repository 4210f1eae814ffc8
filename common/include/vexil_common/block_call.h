// One block call, laid out in one place for every host of the blocks (the
// simulator, the tests' harness, the Scicos bridge, the fuzzer): the record
// a record-form block reads, built from the arrays its owner keeps, and the
// call of the block's function in either calling form.
#ifndef VEXIL_COMMON_BLOCK_CALL_H
#define VEXIL_COMMON_BLOCK_CALL_H

#include "vexil_types.h"

namespace vexil {

// The arrays of one block and their counts, as their owner keeps them.  A
// record only points into them: the owner keeps them alive, and where they
// are, while the record is in use.
struct BlockArrays {
    double *z = nullptr;
    int nz = 0;
    double *x = nullptr;   // continuous states
    double *xd = nullptr;  // their derivatives, nx of them too
    int nx = 0;
    double *rpar = nullptr;
    int nrpar = 0;
    int *ipar = nullptr;
    int nipar = 0;
    double **inptr = nullptr;
    int *insz = nullptr;
    int nin = 0;
    double **outptr = nullptr;
    int *outsz = nullptr;
    int nout = 0;
    double *evout = nullptr;  // event delays (record form) or dates (tvec, argument list)
    int nevout = 0;
    void **work = nullptr;    // the host-kept scratch slot of a record-form block
    char *label = nullptr;
};

// The record of a block of calling form `type` (4 record, 2 argument list)
// on its owner's arrays; the fields no block reads stay zero.
inline scicos_block lay_out_record(const BlockArrays &a, int type) {
    scicos_block r{};
    r.type = type;
    r.nz = a.nz;
    r.z = a.z;
    r.nx = a.nx;
    r.x = a.x;
    r.xd = a.xd;
    r.nin = a.nin;
    r.insz = a.insz;
    r.inptr = a.inptr;
    r.nout = a.nout;
    r.outsz = a.outsz;
    r.outptr = a.outptr;
    r.nevout = a.nevout;
    r.evout = a.evout;
    r.nrpar = a.nrpar;
    r.rpar = a.rpar;
    r.nipar = a.nipar;
    r.ipar = a.ipar;
    r.label = a.label;
    r.work = a.work;
    return r;
}

// The values an argument-list block receives by address besides its
// arrays.  They are copies: a block that writes through them changes
// nothing its owner keeps, and the owner can see that it wrote.
struct ArglistScalars {
    int flag = 0;
    int nevprt = 0;
    double t = 0.0;
    int nx = 0, nz = 0, ntvec = 0, nrpar = 0, nipar = 0, nin = 0, nout = 0;
};

inline ArglistScalars arglist_scalars(const scicos_block &r, int flag, double t) {
    ArglistScalars s;
    s.flag = flag;
    s.nevprt = r.nevprt;
    s.t = t;
    s.nx = r.nx;
    s.nz = r.nz;
    s.ntvec = r.nevout;
    s.nrpar = r.nrpar;
    s.nipar = r.nipar;
    s.nin = r.nin;
    s.nout = r.nout;
    return s;
}

// The twenty arguments of an argument-list block: the record's arrays, the
// scalars by address.
inline void call_arglist(scicos_arglist_fn f, const scicos_block &r, ArglistScalars &s) {
    f(&s.flag, &s.nevprt, &s.t, r.xd, r.x, &s.nx, r.z, &s.nz, r.evout, &s.ntvec, r.rpar,
      &s.nrpar, r.ipar, &s.nipar, r.inptr, r.insz, &s.nin, r.outptr, r.outsz, &s.nout);
}

// A block's function with the record it is called on, in either form.
class BlockCall {
public:
    BlockCall() = default;
    BlockCall(scicos_record_fn f, const BlockArrays &a) : record_fn_(f), rec_(lay_out_record(a, 4)) {}
    BlockCall(scicos_arglist_fn f, const BlockArrays &a)
        : arglist_fn_(f), rec_(lay_out_record(a, 2)) {}

    bool record_form() const { return record_fn_ != nullptr; }
    // The record as the block sees it (and may have left it).
    scicos_block &record() { return rec_; }
    const scicos_block &record() const { return rec_; }

    // One job, with the event inputs that fired as a bit set.  t is the
    // time an argument-list block receives; a record-form block asks the
    // host for it.
    void operator()(int flag, int nevprt, double t) {
        rec_.nevprt = nevprt;
        if (record_fn_) {
            record_fn_(&rec_, flag);
            return;
        }
        ArglistScalars s = arglist_scalars(rec_, flag, t);
        call_arglist(arglist_fn_, rec_, s);
    }

private:
    scicos_record_fn record_fn_ = nullptr;
    scicos_arglist_fn arglist_fn_ = nullptr;
    scicos_block rec_{};
};

}  // namespace vexil

#endif
