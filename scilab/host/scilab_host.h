/* What the bridge asks of the palette's host inside Scilab (scilab_host.cpp),
 * beside the host services and routines the blocks themselves import. */
#ifndef VEXIL_SCILAB_HOST_H
#define VEXIL_SCILAB_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXIL_SCILAB_HOST_API __attribute__((visibility("default")))

/* The first error code a block reported on this thread since the last call
 * (0: none), and the host routine that could not be found, if that was the
 * cause (null otherwise); both are cleared. */
VEXIL_SCILAB_HOST_API int vexil_scilab_take_error(const char **missing);
/* Scope windows are rendered as DIR/window-N.png and .svg.  Null or empty:
 * none when Scilab has graphics (the windows are Scilab's figures), else
 * the current directory. */
VEXIL_SCILAB_HOST_API void vexil_scilab_pictures(const char *directory);
/* Brings the Scilab figures up to date with the windows' pictures (with
 * graphics; nothing without). */
VEXIL_SCILAB_HOST_API void vexil_scilab_show(void);
/* Shows every window and writes its files now. */
VEXIL_SCILAB_HOST_API void vexil_scilab_render(void);
/* Seeds the companion kernels' generator and the blocks' shared random
 * source of this thread, as a fresh run of vexil-sim with this seed has them. */
VEXIL_SCILAB_HOST_API void vexil_scilab_seed(int seed);
/* The windows opened so far (up to capacity numbers); returns their count. */
VEXIL_SCILAB_HOST_API int vexil_scilab_windows(int *numbers, int capacity);

#ifdef __cplusplus
}
#endif

#endif
