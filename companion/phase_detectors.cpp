// Tri-state phase-frequency detectors and the charge pump.
//
// Detector states are flip-flops held as doubles: 1 is high, 0 is low, and
// any value of at least 0.5 reads as high.
#include "vexil_lib.h"

namespace {

enum EventBits { kReference = 1, kFeedback = 2, kDelayedReset = 4 };
enum Job { kOutputs = 1, kEventDates = 3 };
enum PumpMode { kLogicLevels = 1 };

constexpr double kHigh = 1.0;
constexpr double kLow = 0.0;

bool high(double v) { return v >= 0.5; }

// The pending-reset state of a delayed detector: idle, or a reset already
// dated on the channel's event output and waiting to come back.
constexpr double kNoResetDated = 0.0;
constexpr double kResetDated = 1.0;

}  // namespace

extern "C" {

void cpf_c(int *n, int *ev, double *SA, double *SB, double *up, double *down) {
    const int count = *n;
    const int fired = *ev;
    for (int j = 0; j < count; ++j) {
        bool a = high(SA[j]), b = high(SB[j]);
        if (fired & kReference) a = true;
        if (fired & kFeedback) b = true;
        // Both flip-flops high: the AND gate clears them at once.
        if (a && b) a = b = false;
        SA[j] = a ? kHigh : kLow;
        SB[j] = b ? kHigh : kLow;
        up[j] = SA[j];
        down[j] = SB[j];
    }
}

// Job 1: the reset coming back (bit 4) clears both flip-flops first, then
// the edges of this activation set them; a channel whose delay is negative
// or not a number cannot be dated and resets at once, as the instantaneous
// detector does.  Job 3: each channel with both flip-flops high and no reset
// dated yet dates one Q[j] later on its event output j.  Other jobs: nothing.
void cpft_c(int *n, int *ev, int *flag, double *Q, double *SA, double *SB,
            double *evout, double *up, double *down, double *SC) {
    const int count = *n;
    const int fired = *ev;
    if (*flag == kOutputs) {
        for (int j = 0; j < count; ++j) {
            bool a = high(SA[j]), b = high(SB[j]);
            if (fired & kDelayedReset) {
                a = b = false;
                SC[j] = kNoResetDated;
            }
            if (fired & kReference) a = true;
            if (fired & kFeedback) b = true;
            if (a && b && !(Q[j] >= 0.0)) a = b = false;
            SA[j] = a ? kHigh : kLow;
            SB[j] = b ? kHigh : kLow;
            up[j] = SA[j];
            down[j] = SB[j];
        }
    } else if (*flag == kEventDates) {
        for (int j = 0; j < count; ++j) {
            if (high(SA[j]) && high(SB[j]) && !high(SC[j]) && Q[j] >= 0.0) {
                evout[j] = Q[j];
                SC[j] = kResetDated;
            }
        }
    }
}

void chargepump_c(int *n, double *up, double *down, double *C1, int *mode, double *C2,
                  double *C3, double *y) {
    const int count = *n;
    if (*mode == kLogicLevels) {
        for (int j = 0; j < count; ++j) {
            const double u = high(up[j]) ? 1.0 : 0.0;
            const double d = high(down[j]) ? 1.0 : 0.0;
            y[j] = C1[j] * u - C2[j] * d + C3[j];
        }
    } else {
        for (int j = 0; j < count; ++j) y[j] = C1[j] * up[j] - C2[j] * down[j] + C3[j];
    }
}

}  // extern "C"
