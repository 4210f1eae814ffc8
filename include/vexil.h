/* libvexil_c: the block computational functions and vector kernels.
 *
 * A host calls every block function by name, once per job (see the job codes
 * in vexil_types.h), in one of two calling forms:
 *   record form:         void name(scicos_block *block, int flag);
 *   argument-list form:  void name(SCICOS_ARGLIST_PARAMS);
 *
 * Loading blocks by name, as a host does:
 *
 *     void *lib = dlopen("libvexil_c.so", RTLD_NOW | RTLD_LOCAL);
 *     scicos_record_fn genint = (scicos_record_fn)dlsym(lib, "genint");
 *     genint(&block, VEXIL_JOB_INIT);
 *
 * Caveat: the export `time` (a block) shares its name with the C library's
 * time().  In a program that links libvexil_c at link time, the program's own
 * time() calls may be bound to the block.  Load the library with
 * dlopen(..., RTLD_LOCAL) and find blocks with dlsym, or never call time().
 * For the same reason this header declares the `time` block only when
 * VEXIL_DECLARE_TIME_BLOCK is defined before it is included, and such a
 * translation unit must not include <time.h>.
 *
 * The library imports the host services (scicos_malloc, scicos_free,
 * set_block_error, get_scicos_time), the host FFT and graphics routines,
 * the companion kernels of libvexil_lib and the BLAS copy dcopy_ as dynamic
 * symbols: a program that defines its own gets its own called. */
#ifndef VEXIL_H
#define VEXIL_H

#include "vexil_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXIL_RECORD_BLOCK(name) VEXIL_API void name(scicos_block *block, int flag)
#define VEXIL_ARGLIST_BLOCK(name) VEXIL_API void name(SCICOS_ARGLIST_PARAMS)

/* Every block, generated from the catalogue. */
#include "vexil_blocks.h"

/* The vector kernels and plain routines, written here by hand (their
 * signatures are not in the catalogue; a test holds their names to it). */

/* Complex-number helpers */
VEXIL_API double real(cmplx_t z);
VEXIL_API double imag(cmplx_t z);
VEXIL_API cmplx_t cmplx(double re, double im);
VEXIL_API cmplx_t add_cmplx(cmplx_t a, cmplx_t b);
VEXIL_API cmplx_t mul_cmplx(cmplx_t a, cmplx_t b);
VEXIL_API cmplx_tab_t cmplx_tab(int w0, int w1, int w2);

/* Random integer draws */
VEXIL_API void genintv_c(int *n, int *b, int *m, double *y);

/* PSK, QAM and IQ mappers */
VEXIL_API void modpskv_c(int *n, int *M, double *u, double *I, double *Q);
VEXIL_API void modqamv_c(int *n, int *b, double *u, double *I, double *Q);

/* Demappers and decisions */
VEXIL_API void demodpskv_c(int *n, int *M, double *I, double *Q, double *y);
VEXIL_API void demodqamv_c(int *n, int *b, double *I, double *Q, double *y);
VEXIL_API void compv_c(int *n, double *a, double *u, double *y);

/* Noise sources */
VEXIL_API void noiseblkv_c(int *count, int *mode, double *dev, double *mean,
                           double *out1, double *out2);

/* Carrier, pulse and stored-sequence generators */
VEXIL_API void cwr_c(int *n, double *A, int *mode, double *w, double *out,
                     double *phase);

/* FFT factorisation */
VEXIL_API int d(int *n, int *lw, int *ierr);

#ifdef __cplusplus
}
#endif

#endif
