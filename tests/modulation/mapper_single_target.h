// Forced into a build of the mapper and demapper kernels for one CPU
// variant: every clone list becomes that single target, and the variants
// below AVX-512 are told at run time that the CPU has none of the features
// the kernels ask for, so the module runs the code the library would run on
// such a machine, whatever this machine is.
#undef target_clones
#if VEXIL_MAPPER_TARGET_AVX512
#define target_clones(...) target("arch=x86-64-v4")
#elif VEXIL_MAPPER_TARGET_AVX2
#define target_clones(...) target("avx2")
#define __builtin_cpu_supports(feature) 0
#else
#define target_clones(...) unused  // the base machine: the "default" clone
#define __builtin_cpu_supports(feature) 0
#endif
