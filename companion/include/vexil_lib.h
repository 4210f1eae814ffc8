/* libvexil_lib: the companion vector kernels called by the blocks of
 * libvexil_c.  Every argument is passed by address: counts and register
 * contents as int, scalars and arrays as double.  A count of zero or less
 * makes a kernel do nothing.
 *
 * Random draws come from the companion's own generator, one state per
 * thread, with a fixed default seed so that runs reproduce; see
 * vexil_lib_seed. */
#ifndef VEXIL_LIB_H
#define VEXIL_LIB_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXIL_LIB_API __attribute__((visibility("default")))
#else
#define VEXIL_LIB_API
#endif

/* Seeds the calling thread's companion generator. */
VEXIL_LIB_API void vexil_lib_seed(unsigned long long seed);

/* Noise */
VEXIL_LIB_API void noiseiq_c(int *n, double *sigma, double *mu, double *I,
                             double *Q);
VEXIL_LIB_API void noiseblk_c(int *n, int *kind, double *spread, double *mean,
                              double *y);
/* Complex add: y = a + s*b per pair */
VEXIL_LIB_API void cmplxa_c(int *n, int *s, double *aI, double *aQ,
                            double *bI, double *bQ, double *yI, double *yQ);
/* Carrier */
VEXIL_LIB_API void cw_c(int *n, double *A, int *mode, double *w, double *c,
                        double *s, double *phase);
/* Shift-register sequences */
VEXIL_LIB_API void mllsrs_c(int *B, int *L, double *y, int *s, int *C);
VEXIL_LIB_API void gold_c(int *B, int *L, double *y, int *s1, int *s2, int *C,
                          int *D);
/* Random symbols */
VEXIL_LIB_API void genint_c(int *n, int *bits, int *mode, double *y);
/* Mapping and decisions with one parameter for all entries */
VEXIL_LIB_API void modpsk_c(int *n, int *M, double *u, double *I, double *Q);
VEXIL_LIB_API void demodpsk_c(int *n, int *M, double *I, double *Q,
                              double *y);
VEXIL_LIB_API void comp_c(int *n, double *a, double *u, double *y);
/* Integrate and dump */
VEXIL_LIB_API void intsym_c(int *n, int *F, int *P, double *r, double *x,
                            double *y, double *s);
/* FIR filtering */
VEXIL_LIB_API void nfilter_c(int *n, int *L, double *x, double *h, double *y,
                             double *s);
VEXIL_LIB_API void convolr_c(int *n, int *L, int *N, double *A0, double *A1,
                             double *A2, double *A3, double *A4, double *A5,
                             double *s);
/* Rate change and overlap */
VEXIL_LIB_API void surecht_c(int *mode, int *n, int *L, int *k, double *x,
                             double *y);
VEXIL_LIB_API void sousecht_c(int *n, int *L, int *k, double *x, double *y);
VEXIL_LIB_API void overlaprsr_c(int *n, int *nz, double *x, double *y,
                                double *z);
/* Complex product */
VEXIL_LIB_API void cmplxm_c(int *n, double *ar, double *ai, double *br,
                            double *bi, double *yr, double *yi);
/* Phase-frequency detectors and charge pump */
VEXIL_LIB_API void cpf_c(int *n, int *ev, double *SA, double *SB, double *up,
                         double *down);
VEXIL_LIB_API void cpft_c(int *n, int *ev, int *flag, double *Q, double *SA,
                          double *SB, double *evout, double *up, double *down,
                          double *SC);
VEXIL_LIB_API void chargepump_c(int *n, double *up, double *down, double *C1,
                                int *mode, double *C2, double *C3, double *y);
/* MASH sigma-delta modulators */
VEXIL_LIB_API void mash1_c(int *n, double *r, double *x, double *z,
                           double *z1, double *y, double *aux1);
VEXIL_LIB_API void mash2_c(int *n, double *r, double *x, double *z,
                           double *z2, double *y, double *aux1, double *aux2);
VEXIL_LIB_API void mash3_c(int *n, double *r, double *x, double *z,
                           double *z3, double *y, double *aux1, double *aux2);
/* Spreading and despreading */
VEXIL_LIB_API void codinser_c(int *na, int *nb, double *a, double *b,
                              double *y);
VEXIL_LIB_API void decod_c(int *na, int *r, double *a, double *b, double *y);

#ifdef __cplusplus
}
#endif

#endif
