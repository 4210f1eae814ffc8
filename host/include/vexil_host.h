/* libvexil_host: the host services that blocks call back.  State is per
 * thread: one simulation per thread. */
#ifndef VEXIL_HOST_H
#define VEXIL_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXIL_HOST_API __attribute__((visibility("default")))
#else
#define VEXIL_HOST_API
#endif

/* Scratch memory for one block call; null when the host cannot provide it
 * (size <= 0, or a failure injected through the control API). */
VEXIL_HOST_API void *scicos_malloc(int size);
/* Releases memory from scicos_malloc; null is ignored. */
VEXIL_HOST_API void scicos_free(void *p);
/* Records a block's error code for the host to act on. */
VEXIL_HOST_API void set_block_error(int code);
/* The current simulation time of the calling thread. */
VEXIL_HOST_API double get_scicos_time(void);

#ifdef __cplusplus
}
#endif

#endif
