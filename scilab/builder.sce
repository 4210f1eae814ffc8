// Builds the vexil toolbox's help: one page per block, generated from the
// block catalogue into help/en_US/, made into Scilab's help jar in jar/.
// Building a help jar takes Scilab's Java runtime: run it with the full
// program, not scilab-cli (without a display: xvfb-run -a scilab -nw).
//   exec("build/scilab/builder.sce", -1);
if getscilabmode() == "NWNI" then
    error("vexil: building the help takes Scilab''s Java runtime: run builder.sce with scilab -nw (xvfb-run -a scilab -nw without a display), not scilab-cli");
end
vexil_root = get_absolute_file_path("builder.sce");
tbx_build_help("vexil", vexil_root + "help/en_US");
clear vexil_root;
