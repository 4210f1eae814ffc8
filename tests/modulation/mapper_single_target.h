// Forced into a build of the mapper and demapper kernels for one CPU
// variant: every clone list becomes that single target, and the features
// the kernels ask for at run time are answered as such a machine would
// (the AVX2 variant has AVX2 and nothing above it, the base machine
// neither), so the module runs the code the library would run there,
// whatever this machine is.  (Inside its own expansion the name is the
// compiler's again: the AVX2 variant still asks this CPU.)
#undef target_clones
#if VEXIL_MAPPER_TARGET_AVX512
#define target_clones(...) target("arch=x86-64-v4")
#elif VEXIL_MAPPER_TARGET_AVX2
#define target_clones(...) target("avx2")
#define __builtin_cpu_supports(feature) \
    (__builtin_strcmp(feature, "avx2") == 0 && __builtin_cpu_supports(feature))
#else
#define target_clones(...) unused  // the base machine: the "default" clone
#define __builtin_cpu_supports(feature) 0
#endif
