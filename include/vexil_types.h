/* Shared types of libvexil_c: the host's block record, the two calling
 * forms, the job and error codes and the complex value records.  Usable from C and C++. */
#ifndef VEXIL_TYPES_H
#define VEXIL_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXIL_API __attribute__((visibility("default")))
#else
#define VEXIL_API
#endif

/* The host's block record, passed to record-form (type 4) block functions.
 * Field order and types must match the host's record byte for byte. */
typedef struct scicos_block {
    int nevprt;          /* event inputs that fired, as a bit set */
    void (*funpt)(void); /* the block's function (host use) */
    int type;            /* calling form (host use) */
    int scsptr;          /* host use */
    int nz;              /* length of z */
    double *z;           /* discrete state */
    int nx;              /* length of x */
    double *x;           /* continuous state */
    double *xd;          /* its derivative */
    double *res;         /* residual (implicit blocks; unused here) */
    int nin;             /* number of input ports */
    int *insz;           /* insz[i]: doubles on input port i+1 */
    double **inptr;      /* inptr[i]: buffer of input port i+1 */
    int nout;            /* number of output ports */
    int *outsz;          /* outsz[i]: doubles on output port i+1 */
    double **outptr;     /* outptr[i]: buffer of output port i+1 */
    int nevout;          /* number of event outputs */
    double *evout;       /* output event delays, written at job 3 */
    int nrpar;           /* number of real parameters */
    double *rpar;        /* real parameters */
    int nipar;           /* number of integer parameters */
    int *ipar;           /* integer parameters */
    int ng;              /* number of zero-crossing surfaces */
    double *g;           /* zero-crossing surfaces */
    int ztyp;            /* host use */
    int *jroot;          /* host use */
    char *label;         /* the block's label */
    void **work;         /* host-kept slot for a per-call scratch area */
    int nmode;           /* number of modes */
    int *mode;           /* modes */
} scicos_block;

/* Job codes passed in flag. */
enum {
    VEXIL_JOB_DERIVATIVES = 0,
    VEXIL_JOB_OUTPUTS = 1,
    VEXIL_JOB_STATE_UPDATE = 2,
    VEXIL_JOB_EVENT_DATES = 3,
    VEXIL_JOB_INIT = 4,
    VEXIL_JOB_END = 5,
    VEXIL_JOB_REINIT = 6,
    VEXIL_JOB_ZERO_CROSSINGS = 9
};

/* Error codes a block reports through set_block_error.  A block that
 * reports one returns at once; vexil_error_text says what a code means. */
enum {
    /* Its parameters, states or port sizes address more than its record
     * holds (or a computation that cannot end): it wrote nothing. */
    VEXIL_ERROR_PARAMETER = -1,
    /* The host had no memory for its scratch area: it wrote nothing more. */
    VEXIL_ERROR_MEMORY = -16
};

/* What the host's FFT routines (fft842_, dfft2_) leave in *ierr. */
enum {
    VEXIL_HOST_ROUTINE_DONE = 0,   /* the data holds the transform */
    VEXIL_HOST_ROUTINE_REFUSED = 1 /* the call was refused: the data is as it was */
};

/* The text of a block's error code, for a host's message: "block 'fft'
 * (fftcmplx) reported error -16: " followed by it.  Never null. */
static inline const char *vexil_error_text(int code) {
    switch (code) {
    case VEXIL_ERROR_PARAMETER:
        return "its parameters, states or port sizes do not fit its record, and it wrote nothing";
    case VEXIL_ERROR_MEMORY:
        return "the host had no memory for its scratch area";
    default:
        return "a code the block library does not define";
    }
}

/* Record form (type 4): void name(scicos_block *block, int flag). */
typedef void (*scicos_record_fn)(scicos_block *block, int flag);

/* Argument-list form (type 2): twenty arguments, all by address. */
#define SCICOS_ARGLIST_PARAMS                                                  \
    int *flag, int *nevprt, double *t, double *xd, double *x, int *nx,         \
        double *z, int *nz, double *tvec, int *ntvec, double *rpar,            \
        int *nrpar, int *ipar, int *nipar, double **inptr, int *insz,          \
        int *nin, double **outptr, int *outsz, int *nout
typedef void (*scicos_arglist_fn)(SCICOS_ARGLIST_PARAMS);

/* A complex value: real part, then imaginary part.  Copied whole. */
typedef struct cmplx_t {
    double re;
    double im;
} cmplx_t;

/* Three 32-bit words packed in a record; the library gives them no meaning. */
typedef struct cmplx_tab_t {
    int w0;
    int w1;
    int w2;
} cmplx_tab_t;

#ifdef __cplusplus
}
#endif

#endif
