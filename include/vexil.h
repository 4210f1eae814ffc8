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

/* Complex-number helpers */
VEXIL_API double real(cmplx_t z);
VEXIL_API double imag(cmplx_t z);
VEXIL_API cmplx_t cmplx(double re, double im);
VEXIL_API cmplx_t add_cmplx(cmplx_t a, cmplx_t b);
VEXIL_API cmplx_t mul_cmplx(cmplx_t a, cmplx_t b);
VEXIL_API cmplx_tab_t cmplx_tab(int w0, int w1, int w2);
VEXIL_RECORD_BLOCK(complex_test);

/* Random integer source */
VEXIL_RECORD_BLOCK(genint);
VEXIL_API void genintv_c(int *n, int *b, int *m, double *y);

/* PSK, QAM and IQ mappers */
VEXIL_RECORD_BLOCK(modpsk);
VEXIL_RECORD_BLOCK(modqam);
VEXIL_API void modpskv_c(int *n, int *M, double *u, double *I, double *Q);
VEXIL_API void modqamv_c(int *n, int *b, double *u, double *I, double *Q);
VEXIL_ARGLIST_BLOCK(modiq);
VEXIL_ARGLIST_BLOCK(demodiq);

/* Demappers and decisions */
VEXIL_RECORD_BLOCK(demodpsk);
VEXIL_RECORD_BLOCK(demodqam);
VEXIL_RECORD_BLOCK(comp);
VEXIL_API void demodpskv_c(int *n, int *M, double *I, double *Q, double *y);
VEXIL_API void demodqamv_c(int *n, int *b, double *I, double *Q, double *y);
VEXIL_API void compv_c(int *n, double *a, double *u, double *y);

/* Bit packing and code insertion */
VEXIL_ARGLIST_BLOCK(stockbits);
VEXIL_ARGLIST_BLOCK(stockbit);
VEXIL_ARGLIST_BLOCK(destockbit);
VEXIL_RECORD_BLOCK(inserzerovec);
VEXIL_RECORD_BLOCK(codinservec);
VEXIL_RECORD_BLOCK(decodvec);

/* Bit-error counters */
VEXIL_ARGLIST_BLOCK(teb);
VEXIL_RECORD_BLOCK(teb2);

/* Shaped symbol generator, M-PSK receiver */
VEXIL_RECORD_BLOCK(gensymb);
VEXIL_RECORD_BLOCK(mpskrec);

/* Noise sources */
VEXIL_RECORD_BLOCK(noiseblk);
VEXIL_RECORD_BLOCK(awgn);
VEXIL_API void noiseblkv_c(int *count, int *mode, double *dev, double *mean,
                           double *out1, double *out2);
VEXIL_ARGLIST_BLOCK(ref_noise);

/* Pseudo-random sequences */
VEXIL_RECORD_BLOCK(genmllsrs);
VEXIL_RECORD_BLOCK(gengold);

/* Carrier, pulse and stored-sequence generators */
VEXIL_RECORD_BLOCK(gencw);
VEXIL_RECORD_BLOCK(discrgen);
VEXIL_RECORD_BLOCK(z_gen);
VEXIL_API void cwr_c(int *n, double *A, int *mode, double *w, double *out,
                     double *phase);
VEXIL_ARGLIST_BLOCK(genpulse);

/* Chaotic systems */
VEXIL_ARGLIST_BLOCK(logistique);
VEXIL_ARGLIST_BLOCK(chuafonc);

/* Integrators */
VEXIL_ARGLIST_BLOCK(int_euler);
VEXIL_ARGLIST_BLOCK(int_trap);
VEXIL_ARGLIST_BLOCK(nintegr);
VEXIL_RECORD_BLOCK(int_symb);

/* Continuous systems and nonlinearities */
VEXIL_ARGLIST_BLOCK(systemg);
VEXIL_ARGLIST_BLOCK(systemh);
VEXIL_ARGLIST_BLOCK(tanhblk);
VEXIL_ARGLIST_BLOCK(intblk);
#ifdef VEXIL_DECLARE_TIME_BLOCK
VEXIL_RECORD_BLOCK(time);
#endif

/* FIR filters */
VEXIL_RECORD_BLOCK(nfilter);
VEXIL_RECORD_BLOCK(nfilter2);
VEXIL_RECORD_BLOCK(convol);

/* Serial/parallel conversion, buffers and delays */
VEXIL_RECORD_BLOCK(z_buf);
VEXIL_RECORD_BLOCK(z_buft);
VEXIL_RECORD_BLOCK(dollar2);
VEXIL_RECORD_BLOCK(gainblk2);
VEXIL_RECORD_BLOCK(multport);
VEXIL_RECORD_BLOCK(vectmultcmplx);
VEXIL_ARGLIST_BLOCK(convsp);
VEXIL_ARGLIST_BLOCK(convps);
VEXIL_ARGLIST_BLOCK(ndelay);
VEXIL_ARGLIST_BLOCK(bidonb);

/* Sample-rate change */
VEXIL_RECORD_BLOCK(surecht);
VEXIL_RECORD_BLOCK(sousecht);
VEXIL_RECORD_BLOCK(overlap);
VEXIL_RECORD_BLOCK(overlaprsr);
VEXIL_ARGLIST_BLOCK(surechfft);

/* FFT block and FFT factorisation */
VEXIL_RECORD_BLOCK(fftcmplx);
VEXIL_API int d(int *n, int *lw, int *ierr);

/* VCO */
VEXIL_RECORD_BLOCK(vco);
VEXIL_RECORD_BLOCK(vcoevt);

/* Phase-frequency detectors and charge pumps */
VEXIL_RECORD_BLOCK(pfd);
VEXIL_RECORD_BLOCK(pfdt);
VEXIL_RECORD_BLOCK(cpf);
VEXIL_RECORD_BLOCK(cpft);
VEXIL_RECORD_BLOCK(pompecharge);

/* Dividers, clocks and event delays */
VEXIL_RECORD_BLOCK(pevtdly);
VEXIL_ARGLIST_BLOCK(divprogr);
VEXIL_ARGLIST_BLOCK(diva);
VEXIL_ARGLIST_BLOCK(diviseur);
VEXIL_ARGLIST_BLOCK(cclck);

/* Sigma-delta (MASH) modulators */
VEXIL_RECORD_BLOCK(mash);

/* Modulo and wrap operators */
VEXIL_ARGLIST_BLOCK(fmodulo);
VEXIL_ARGLIST_BLOCK(fmodulob);
VEXIL_ARGLIST_BLOCK(fmoduloc);
VEXIL_ARGLIST_BLOCK(imodulo);
VEXIL_ARGLIST_BLOCK(imodulob);
VEXIL_ARGLIST_BLOCK(lcmodulo);

/* Scopes */
VEXIL_ARGLIST_BLOCK(memoscope);
VEXIL_ARGLIST_BLOCK(vectomemoscope);
VEXIL_ARGLIST_BLOCK(scoxyvec);
VEXIL_ARGLIST_BLOCK(scopxyz);
VEXIL_ARGLIST_BLOCK(vectorscope);

#ifdef __cplusplus
}
#endif

#endif
