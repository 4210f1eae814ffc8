// Forced into a build of the FIR kernel for one CPU variant: every clone
// list becomes that single target, so the module runs the code the loader
// would pick on such a machine, whatever this machine is.
#undef target_clones
#if VEXIL_FIR_TARGET_AVX2
#define target_clones(...) target("avx2")
#else
#define target_clones(...) unused  // the base machine: the "default" clone
#endif
