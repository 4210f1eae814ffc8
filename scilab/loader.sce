// Loads the vexil toolbox: the palette's libraries, interface functions and
// Xcos palette, and its help when builder.sce has built it.
//   exec("build/scilab/loader.sce", -1);
exec(get_absolute_file_path("loader.sce") + "vexil_loader.sce", -1);
