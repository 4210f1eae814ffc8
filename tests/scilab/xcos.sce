// Xcos itself, driven under a virtual display: the palette in the palette
// browser, a diagram file of palette blocks opened, simulated through
// Xcos' simulation, saved and reloaded; screenshots of the screen (xwd)
// beside the results.  Each step writes one "name value" line to
// $VEXIL_XCOS_OUT; the test reads them.
out_dir = getenv("VEXIL_XCOS_DIR");
function put(name, value)
    fd = mopen(getenv("VEXIL_XCOS_OUT"), "at");
    mfprintf(fd, "%s %s\n", name, string(value));
    mclose(fd);
endfunction
function shot(name)
    // The whole virtual screen, once Java has drawn it.
    sleep(1500);
    unix_g("xwd -root -display ""$DISPLAY"" -out """ + out_dir + "/" + name + ".xwd""");
    put("shot." + name, isfile(out_dir + "/" + name + ".xwd"));
endfunction
try
    exec(getenv("VEXIL_TOOLBOX_LOADER"), -1);
    put("loaded", 1);
    // The loader put the palette into the browser; again here, where a
    // failure of xcosPalAdd stops the run instead of being a warning.
    exec(vexil_root + "/vexil_palette.sce", -1);
    put("palette", 1);
    xcos();
    put("xcos", 1);
    shot("palette");

    N = 64; frames = 10;
    clk = SampleCLK("define"); clk.model.rpar = [1; 0]; clk.graphics.exprs = ["1"; "0"];
    scs_m = scicos_diagram(); scs_m.props.tf = frames;
    scs_m.objs(1) = clk;
    scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", N, "bits", 2, "format", 1);
    scs_m.objs(3) = vexil_set(VX_MODPSK("define"), "n", N, "phases", 4);
    scs_m.objs(4) = vexil_set(VX_AWGN("define"), "n", N, "deviation", 0.5, "mean", 0);
    scs_m.objs(5) = vexil_set(VX_DEMODPSK("define"), "n", N, "phases", 4);
    ber = vexil_set(VX_TEB2("define"), "n", N, "bits", 2); ber.graphics.id = "ber";
    scs_m.objs(6) = ber;
    function l = data(a, pa, b, pb), l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[1 1]); endfunction
    function l = event(a, b), l = scicos_link(from=[a 1 0], to=[b 1 1], ct=[5 -1]); endfunction
    scs_m.objs(7) = data(2, 1, 3, 1);  scs_m.objs(8) = data(3, 1, 4, 1);
    scs_m.objs(9) = data(3, 2, 4, 2);  scs_m.objs(10) = data(4, 1, 5, 1);
    scs_m.objs(11) = data(4, 2, 5, 2); scs_m.objs(12) = data(2, 1, 6, 1);
    scs_m.objs(13) = data(5, 1, 6, 2);
    scs_m.objs(14) = event(1, 2);      scs_m.objs(15) = event(1, 6);
    first = out_dir + "/link.zcos";
    xcosDiagramToScilab(first, scs_m);
    put("saved", isfile(first));

    // Opened in Xcos' editor, then simulated as its Simulation menu does.
    xcos(first);
    shot("diagram");
    clear scs_m;
    importXcosDiagram(first);
    vexil_seed(1);
    Info = xcos_simulate(scs_m, 4);
    r = vexil_state(Info, scs_m, "ber");
    put("run.errors", r.z(1)); put("run.frames", r.z(2));

    // Saved again and reloaded: the blocks keep their parameters.
    second = out_dir + "/link_again.zcos";
    xcosDiagramToScilab(second, scs_m);
    clear scs_m;
    importXcosDiagram(second);
    put("reloaded.blocks", length(scs_m.objs));
    put("reloaded.deviation", scs_m.objs(4).graphics.exprs(2));
    vexil_seed(1);
    Info = xcos_simulate(scs_m, 4);
    r = vexil_state(Info, scs_m, "ber");
    put("rerun.errors", r.z(1)); put("rerun.frames", r.z(2));
    put("done", 1);
catch
    [message, number, line, where] = lasterror();
    put("error", strsubst(message, ascii(10), " ") + " (line " + string(line) + " of " + where + ")");
end
exit(0);
