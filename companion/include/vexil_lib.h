/* libvexil_lib: the companion vector kernels called by the blocks of
 * libvexil_c.  Every argument is passed by address: counts and register
 * contents as int, scalars and arrays as double.  A count of zero or less
 * makes a kernel do nothing (no write, no state change, no random draw);
 * the exceptions are said at each kernel.  No kernel keeps anything between
 * calls but the random generator and convolr_c's transforms (FFT plans,
 * their buffers and the transforms of the last few filters), all per
 * thread; what a call computes never depends on them.
 *
 * Random draws come from the companion's own generator, xoshiro256++ with
 * one state per thread and a fixed default seed, so that runs reproduce;
 * see vexil_lib_seed.  Gaussian values come from a 2048-layer ziggurat with
 * separate bits for the layer and the abscissa, exact wedges and
 * Marsaglia's exact tail beyond 4.2164 standard deviations; calls of 16
 * values or more take them from eight lanes of the thread's generator.
 * The library's 15-bit shared source is never touched. */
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

/* Seeds the calling thread's companion generator; the same seed gives the
 * same draws afterwards.  A thread that never seeds starts from the default
 * seed.  Other threads are not affected. */
VEXIL_LIB_API void vexil_lib_seed(unsigned long long seed);

/* Jumps the calling thread's generator ahead by point * 2^192 +
 * replica * 2^128 draws: after a seed, the stream of work item (point,
 * replica) of a sweep.  Streams of different items never overlap in
 * practice, and an item's stream depends on nothing but the seed and the
 * item (not on the process or thread that runs it).  Item (0, 0) is the
 * seed's own stream.  Takes time in point + replica (about a microsecond a
 * jump). */
VEXIL_LIB_API void vexil_lib_jump(unsigned long long point, unsigned long long replica);

/* Nonzero when a kernel called on this thread since the last call could not
 * get the scratch memory it needs (it then wrote nothing); clears the note.
 * A block calls it after the kernels that take memory (nfilter_c,
 * convolr_c) and reports the exhausted allocator. */
VEXIL_LIB_API int vexil_lib_take_failure(void);

/* Noise */
/* noiseiq_c(n, sigma, mu, I, Q): n independent N(mu, sigma^2) values into
 * each of I and Q (I and Q independent of each other too), as
 * I[i] = mu + sigma*g with g from N(0, 1). */
VEXIL_LIB_API void noiseiq_c(int *n, double *sigma, double *mu, double *I,
                             double *Q);
/* noiseblk_c(n, kind, spread, mean, y): n values into y.
 * kind 1: y[i] = mean + spread*g, g from N(0, 1);
 * kind 2: uniform on [mean - spread, mean + spread);
 * any other kind: nothing written, nothing drawn. */
VEXIL_LIB_API void noiseblk_c(int *n, int *kind, double *spread, double *mean,
                              double *y);
/* Complex add: yI[i] + j*yQ[i] = (aI[i] + j*aQ[i]) + s*(bI[i] + j*bQ[i]),
 * s converted to double (s = 1 adds, s = -1 subtracts).  y may be a or b. */
VEXIL_LIB_API void cmplxa_c(int *n, int *s, double *aI, double *aQ,
                            double *bI, double *bQ, double *yI, double *yQ);
/* Carrier: c[i] = A*cos(phase + i*w) and s[i] = A*sin(phase + i*w),
 * i = 0 ... n-1.  mode 1 writes only c, 2 only s, 3 both; the branch a mode
 * does not write may be a null pointer.  Then phase += n*w, brought back
 * into [0, 2*pi).  Any other mode: nothing written, phase unchanged. */
VEXIL_LIB_API void cw_c(int *n, double *A, int *mode, double *w, double *c,
                        double *s, double *phase);
/* Shift-register sequences.
 * A register of B stages (1 ... 31) holds its contents in the low B bits of
 * *s (higher bits are dropped at the first chip).  Per chip: b = s & 1 is
 * sent as the chip 1 - 2b (bit 0 gives +1, bit 1 gives -1), the feedback
 * f = parity(s & C) enters at the top: s = (s >> 1) | (f << (B-1)).  C holds
 * the taps of p(x) = x^B + sum c_k x^k as sum c_k 2^k (k < B), so a
 * primitive p and nonzero contents give period 2^B - 1 with 2^(B-1) chips of
 * -1 per period; all-zero contents stay zero and give +1 chips.  The
 * contents after the last chip are stored back, so consecutive calls
 * continue the sequence.
 * mllsrs_c(B, L, y, s, C): L chips into y.
 * gold_c(B, L, y, s1, s2, C, D): two registers of B stages with taps C and
 * D; chip y = 1 - 2*(b1 XOR b2), the product of the two registers' chips.
 * B outside 1 ... 31, or L <= 0: nothing written, contents unchanged. */
VEXIL_LIB_API void mllsrs_c(int *B, int *L, double *y, int *s, int *C);
VEXIL_LIB_API void gold_c(int *B, int *L, double *y, int *s1, int *s2, int *C,
                          int *D);
/* Random symbols: genint_c(n, bits, mode, y).
 * mode 0: n equiprobable values -1 or +1 (bits is not read);
 * mode 1: n uniform integers 0 ... 2^bits - 1, bits taken in 0 ... 32
 * (bits <= 0 gives zeros, bits > 32 is read as 32);
 * any other mode: nothing written, nothing drawn. */
VEXIL_LIB_API void genint_c(int *n, int *bits, int *mode, double *y);
/* Mapping and decisions with one parameter for all entries.
 * modpsk_c(n, M, u, I, Q): phi = (2*u[i] + 1)*pi/M, I[i] = cos(phi),
 *   Q[i] = -sin(phi): symbol k at angle -(2k+1)*pi/M.  u may be I.
 * demodpsk_c(n, M, I, Q, y): y[i] = floor(theta*M/(2*pi)) for the angle
 *   theta in [0, 2*pi) of (I[i], -Q[i]); the point just below angle 0, whose
 *   angle rounds to 2*pi, gives M - 1, never M.
 * Both write nothing when M <= 0.
 * comp_c(n, a, u, y): y[i] = a when u[i] >= 0 (-0 included), -a when
 *   u[i] < 0 or NaN. */
VEXIL_LIB_API void modpsk_c(int *n, int *M, double *u, double *I, double *Q);
VEXIL_LIB_API void demodpsk_c(int *n, int *M, double *I, double *Q,
                              double *y);
VEXIL_LIB_API void comp_c(int *n, double *a, double *u, double *y);
/* Integrate and dump: intsym_c(n, F, P, r, x, y, s).  For i = 0 ... n-1:
 * s += r*x[i]; y[i] = s; and after every sample i with i mod F = P the sum
 * restarts from 0.  F is the number of samples a symbol, P the place of a
 * symbol's last sample in the frame of the call; a P outside 0 ... F-1 never
 * dumps.  The running sum (one double) is kept in *s from call to call.
 * F <= 0: nothing written. */
VEXIL_LIB_API void intsym_c(int *n, int *F, int *P, double *r, double *x,
                            double *y, double *s);
/* FIR filtering.
 * nfilter_c(n, L, x, h, y, s): y[i] = sum_{k=0}^{L-1} h[k]*x[i-k], where the
 *   inputs before x[0] come from s.  s holds L values, the last L inputs,
 *   most recent first (s[0] is the newest); the filter reads the first L-1
 *   of them.  y may be x.  L <= 0: nothing written.  Each output sums over k
 *   in increasing order.
 * convolr_c(n, L, N, A0, A1, A2, A3, A4, A5, s): the same filter on a block,
 *   by overlap-add.  A0 ... A5 are arrays of N doubles; only A0[0 ... n-1]
 *   (the input) and A2[0 ... L-1] (the coefficients) are read.  A4 receives
 *   the n outputs, then the tail still pending (L-1 values, as far as they
 *   fit), then zeros up to A4[N-1].  s[0 ... L-2] holds what the earlier
 *   blocks still add to the next L-1 outputs (L-1 values of state; s[L-1]
 *   is not used).  A1, A3 and A5 are not touched.  Long filters go through
 *   an FFT when N >= n+L-1 and that is faster; both ways give the same
 *   samples to rounding, and the same samples as nfilter_c on the whole
 *   stream.  n or L <= 0, or n or L above N: nothing written. */
VEXIL_LIB_API void nfilter_c(int *n, int *L, double *x, double *h, double *y,
                             double *s);
VEXIL_LIB_API void convolr_c(int *n, int *L, int *N, double *A0, double *A1,
                             double *A2, double *A3, double *A4, double *A5,
                             double *s);
/* Rate change and overlap.
 * surecht_c(mode, n, L, k, x, y): n*L values into y.  mode 0, zero
 *   insertion: x[i] at place k mod L (taken in 0 ... L-1) of its group of L,
 *   zeros elsewhere; mode 1, hold: x[i] repeated L times.  y may be x.
 *   Other modes, or L <= 0: nothing written.
 * sousecht_c(n, L, k, x, y): y[j] = x[k + j*L] for every j with
 *   k + j*L < n.  L <= 0 or k < 0: nothing written.  y may be x.
 * overlaprsr_c(n, nz, x, y, z): y = [z, x] (nz + n values), then z = the
 *   last nz values of y.  nz = 0 copies x; nz < 0: nothing written.  y must
 *   not overlap x or z. */
VEXIL_LIB_API void surecht_c(int *mode, int *n, int *L, int *k, double *x,
                             double *y);
VEXIL_LIB_API void sousecht_c(int *n, int *L, int *k, double *x, double *y);
VEXIL_LIB_API void overlaprsr_c(int *n, int *nz, double *x, double *y,
                                double *z);
/* Complex product: yr + j*yi = (ar + j*ai)*(br + j*bi) per element, as
 * yr = ar*br - ai*bi, yi = ar*bi + ai*br.  y may be a or b. */
VEXIL_LIB_API void cmplxm_c(int *n, double *ar, double *ai, double *br,
                            double *bi, double *yr, double *yi);
/* Phase-frequency detectors and charge pump, n channels side by side.
 * The detector states are flip-flops stored as 1.0 (high) or 0.0 (low); a
 * stored value of at least 0.5 reads as high.  ev is the set of event
 * inputs that fired: bit 1 (value 1) the reference edge, which sets SA;
 * bit 2 (value 2) the feedback edge, which sets SB; bit 3 (value 4) the
 * delayed reset coming back.  Every channel sees the same events.
 * cpf_c(n, ev, SA, SB, up, down): SA and SB set by the edges; both high
 *   clears both at once (so both edges together leave both low);
 *   up[j] = SA[j], down[j] = SB[j].
 * cpft_c(n, ev, flag, Q, SA, SB, evout, up, down, SC): the detector with a
 *   reset delay Q[j] per channel.
 *   flag 1: value 4 in ev clears SA, SB and SC; then the edges set SA, SB;
 *     up and down are written as above.  Both high stay high until the
 *     dated reset comes back, except on a channel whose Q[j] is negative or
 *     NaN, which cannot be dated and clears at once as cpf_c does.
 *   flag 3: each channel with SA and SB high and SC low writes
 *     evout[j] = Q[j] (the delay of event output j, to be wired back to
 *     event input 3) and sets SC: a reset is dated once, however many edges
 *     arrive before it comes back.  Other channels leave evout[j] alone.
 *   Other flags: nothing.
 *   SC[j] (one value a channel): 1.0 while a reset is dated and pending.
 * chargepump_c(n, up, down, C1, mode, C2, C3, y): y[j] = C1[j]*up[j] -
 *   C2[j]*down[j] + C3[j] (source current, sink current, leakage).  mode 1
 *   reads up and down as logic levels (>= 0.5 is 1, else 0); any other mode
 *   uses them as they are. */
VEXIL_LIB_API void cpf_c(int *n, int *ev, double *SA, double *SB, double *up,
                         double *down);
VEXIL_LIB_API void cpft_c(int *n, int *ev, int *flag, double *Q, double *SA,
                          double *SB, double *evout, double *up, double *down,
                          double *SC);
VEXIL_LIB_API void chargepump_c(int *n, double *up, double *down, double *C1,
                                int *mode, double *C2, double *C3, double *y);
/* MASH sigma-delta modulators of order K = 1, 2, 3 (MASH 1, 1-1, 1-1-1)
 * with quantisers of levels +r and -r.  Stage k: v = s_k + u_k,
 * y_k = +r if v >= 0 else -r, s_k = v - y_k; u_1 = x[i], u_(k+1) = s_k.
 * y = y1 + (1 - z^-1) y2 + (1 - z^-1)^2 y3, so that
 * Y = X - (1 - z^-1)^K S_K: the output averages to the input and its error
 * rises by 20*K dB per decade.  With |x| <= r every s_k stays in [-r, r];
 * y takes the levels -(2^K - 1)r ... (2^K - 1)r in steps of 2r.
 * State: z[0 ... K-1] = s_1 ... s_K, then from z + K (the fifth argument):
 *   K = 1: nothing (z1 is not used);
 *   K = 2: z2[0] = the previous y2 (3 values in all);
 *   K = 3: z3[0] = the previous y2, z3[1], z3[2] = the previous two y3,
 *   most recent first (6 values in all).
 * Outputs, n values each: y; aux1 = s_K after each sample; aux2 = y1. */
VEXIL_LIB_API void mash1_c(int *n, double *r, double *x, double *z,
                           double *z1, double *y, double *aux1);
VEXIL_LIB_API void mash2_c(int *n, double *r, double *x, double *z,
                           double *z2, double *y, double *aux1, double *aux2);
VEXIL_LIB_API void mash3_c(int *n, double *r, double *x, double *z,
                           double *z3, double *y, double *aux1, double *aux2);
/* Spreading and despreading.
 * codinser_c(na, nb, a, b, y): y[i*nb + j] = a[i]*b[j] (na*nb values).
 * decod_c(na, r, a, b, y): y[i] = (sum_j a[j]*b[i*na + j]) / na for
 *   i = 0 ... r-1, the correlation of each stretch of na values with the
 *   code a; despreading codinser_c's output with the same +-1 code returns
 *   the symbols.  na <= 0: nothing written. */
VEXIL_LIB_API void codinser_c(int *na, int *nb, double *a, double *b,
                              double *y);
VEXIL_LIB_API void decod_c(int *na, int *r, double *a, double *b, double *y);

#ifdef __cplusplus
}
#endif

#endif
