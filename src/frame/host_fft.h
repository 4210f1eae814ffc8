// The host's FFT routines the FFT block calls, declared once with the rest of
// the platform in vexil_platform.h.  They stay dynamic imports: whoever loads
// the library supplies them.
#ifndef VEXIL_FRAME_HOST_FFT_H
#define VEXIL_FRAME_HOST_FFT_H

#include "vexil_platform.h"

#endif
