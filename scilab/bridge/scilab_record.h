// The block record of Scilab 6.1's Scicos engine, as its computational
// functions of type 4 receive it.  It is not the record the palette's blocks
// were written for (vexil_types.h): only nevprt, funpt and type sit at the
// same offsets, ports come as [rows..., cols..., types...] and untyped
// pointers, and object states and parameters sit between the fields the
// blocks read.  Field order and types follow Scilab 6.1.1 byte for byte.
#ifndef VEXIL_SCILAB_RECORD_H
#define VEXIL_SCILAB_RECORD_H

#include <cstddef>

namespace vexil::scilab {

struct ScilabBlock {
    int nevprt;
    void (*funpt)(void);
    int type;
    void *scsptr;
    int nz;
    double *z;
    int noz;
    int *ozsz;
    int *oztyp;
    void **ozptr;
    int nx;
    double *x;
    double *xd;
    double *res;
    int *xprop;
    int nin;
    int *insz;  // rows of every port, then columns, then types
    void **inptr;
    int nout;
    int *outsz;
    void **outptr;
    int nevout;
    double *evout;
    int nrpar;
    double *rpar;
    int nipar;
    int *ipar;
    int nopar;
    int *oparsz;
    int *opartyp;
    void **oparptr;
    int ng;
    double *g;
    int ztyp;
    int *jroot;
    char *label;
    void **work;
    int nmode;
    int *mode;
    char *uid;
};

static_assert(sizeof(ScilabBlock) == 320, "Scilab 6.1's scicos_block is 320 bytes");
static_assert(offsetof(ScilabBlock, insz) == 0x80 && offsetof(ScilabBlock, work) == 0x120,
              "field offsets of Scilab 6.1's scicos_block");

// Port data types of the engine (the third row of insz and outsz).
constexpr int kRealMatrix = 10;

}  // namespace vexil::scilab

#endif
