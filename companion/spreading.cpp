// Spreading a symbol vector by a code and despreading it back.
#include <cstddef>

#include "vexil_lib.h"

extern "C" {

void codinser_c(int *na, int *nb, double *a, double *b, double *y) {
    const int count_a = *na, count_b = *nb;
    if (count_a <= 0 || count_b <= 0) return;
    for (std::ptrdiff_t i = 0; i < count_a; ++i) {
        const double ai = a[i];
        double *yi = y + i * count_b;
        for (int j = 0; j < count_b; ++j) yi[j] = ai * b[j];
    }
}

// The correlation of each length-na stretch of b with the code a, divided
// by na rather than multiplied by 1/na: a ±1 code then gives each spread
// symbol back exactly.
void decod_c(int *na, int *r, double *a, double *b, double *y) {
    const int code_length = *na, count = *r;
    if (code_length <= 0 || count <= 0) return;
    const double length = static_cast<double>(code_length);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double *bi = b + i * code_length;
        double sum = 0.0;
        for (int j = 0; j < code_length; ++j) sum += a[j] * bi[j];
        y[i] = sum / length;
    }
}

}  // extern "C"
