// The host's graphics routines the scopes draw through, declared once with the rest of
// the platform in vexil_platform.h.  They stay dynamic imports: whoever loads
// the library supplies them.
#ifndef VEXIL_FRAME_HOST_GRAPHICS_H
#define VEXIL_FRAME_HOST_GRAPHICS_H

#include "vexil_platform.h"

#endif
