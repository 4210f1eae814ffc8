// The scopes in Scilab's own graphic windows, in `scilab -nw` under a
// virtual display: a memory scope (two curves of four points, a grid) and
// an XY scope of marks (a QPSK constellation) run in one diagram, with a
// Scilab-function block that reads the memory scope's figure at every
// activation while the simulation runs.  Each result is one "name value"
// line in $VEXIL_WINDOWS_OUT; the test reads them.
out_dir = getenv("VEXIL_WINDOWS_DIR");
function put(name, value)
    fd = mopen(getenv("VEXIL_WINDOWS_OUT"), "at");
    mfprintf(fd, "%s %s\n", name, strcat(string(value(:)'), " "));
    mclose(fd);
endfunction

// The visible polylines of a figure's axes, in the order they were made.
function p = curves_of(number)
    p = [];
    if ~or(winsid() == number) then return; end
    f = findobj("figure_id", number);
    kids = f.children(1).children;
    for k = size(kids, "*"):-1:1
        if kids(k).type == "Polyline" & kids(k).visible == "on" then p = [p; kids(k)]; end
    end
endfunction

// Type 5 computational function: at each activation, the samples the
// scopes take and what the memory scope's figure shows at that moment.
function block = vx_figure_probe(block, flag)
    global probe_samples probe_seen
    if flag == 2 then
        probe_samples($ + 1) = block.inptr(1);
        p = curves_of(3);
        seen = [];
        for k = 1:size(p, "*"), seen = [seen; p(k).data(:, 2)]; end
        probe_seen($ + 1) = strcat(string(seen'), " ");
    end
endfunction

try
    exec(getenv("VEXIL_LOADER"), -1);
    put("mode", getscilabmode());
    global probe_samples probe_seen
    probe_samples = []; probe_seen = list();

    clk = SampleCLK("define"); clk.model.rpar = [1; 0]; clk.graphics.exprs = ["1"; "0"];
    scs_m = scicos_diagram(); scs_m.props.tf = 16.5;
    scs_m.objs(1) = clk;
    // The memory scope and the mapper run when their sources do.
    scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", 1, "bits", 3, "format", 1);
    memo = vexil_set(VX_MEMOSCOPE("define"), "window", 3, "curves", 2, "points", 4, ...
                     "options", 1, "title", "counts", "xmin", 0, "xmax", 3, "ymin", -1, "ymax", 8, ...
                     "abscissae", [0 1 2 3]);
    memo.graphics.id = "memo";
    scs_m.objs(3) = memo;
    // The constellation: eight QPSK symbols a frame, drawn as crosses.
    scs_m.objs(4) = vexil_set(VX_GENINT("define"), "n", 8, "bits", 2, "format", 1);
    mod = vexil_set(VX_MODPSK("define"), "n", 8, "phases", 4); mod.graphics.id = "mod";
    scs_m.objs(5) = mod;
    scs_m.objs(6) = vexil_set(VX_SCOXYVEC("define"), "window", 4, "colour", -2, "points", 8, ...
                              "title", "constellation", "xmin", -1.5, "xmax", 1.5, "ymin", -1.5, "ymax", 1.5, ...
                              "clocked", 1);
    // (vexil_set gives the block its event input in its model only.)
    scs_m.objs(6).graphics.pein = 0;
    // A sink with one input and one event input, made a Scilab function.
    probe = TOWS_c("define");
    probe.model.sim = list("vx_figure_probe", 5);
    probe.model.in = 1; probe.model.in2 = 1; probe.model.intyp = 1;
    probe.model.ipar = []; probe.model.rpar = []; probe.model.opar = list();
    probe.model.dep_ut = [%f %f];
    scs_m.objs(7) = probe;
    function l = data(a, pa, b, pb), l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[1 1]); endfunction
    function l = event(a, b), l = scicos_link(from=[a 1 0], to=[b 1 1], ct=[5 -1]); endfunction
    scs_m.objs(8) = data(2, 1, 3, 1);
    scs_m.objs(9) = data(2, 1, 7, 1);
    scs_m.objs(10) = data(4, 1, 5, 1);
    scs_m.objs(11) = data(5, 1, 6, 1);
    scs_m.objs(12) = data(5, 2, 6, 2);
    // A clock of its own for each event input, all firing together.
    scs_m.objs(13) = event(1, 2);
    for k = [4 6 7]
        scs_m.objs($ + 1) = clk;
        scs_m.objs($ + 1) = event(length(scs_m.objs), k);
    end

    vexil_seed(1);
    Info = scicos_simulate(scs_m, list());
    put("windows", winsid());

    // The memory scope's figure: its caption, bounds, grid, and the two
    // curves of its last redraw (the 9th to 16th samples, its buffer).
    f = findobj("figure_id", 3);
    a = f.children(1);
    put("memo.name", f.figure_name);
    put("memo.bounds", a.data_bounds);
    put("memo.grid", a.grid);
    put("memo.title", a.title.text);
    p = curves_of(3);
    put("memo.curves", size(p, "*"));
    z = vexil_state(Info, scs_m, "memo").z;
    put("memo.buffer", z(1:8));
    put("memo.samples", probe_samples);
    for k = 1:size(p, "*")
        put("memo.curve" + string(k) + ".x", p(k).data(:, 1));
        put("memo.curve" + string(k) + ".y", p(k).data(:, 2));
        put("memo.curve" + string(k) + ".line", p(k).line_mode);
    end
    // What the figure showed while the run went on, activation by activation.
    for k = 1:size(probe_seen)
        put("memo.seen" + string(k), probe_seen(k));
    end

    // The constellation: one curve of marks over the last frame's symbols.
    g = findobj("figure_id", 4);
    put("xy.bounds", g.children(1).data_bounds);
    q = curves_of(4);
    put("xy.curves", size(q, "*"));
    r = vexil_state(Info, scs_m, "mod");
    put("xy.i", r.outputs(1));
    put("xy.q", r.outputs(2));
    put("xy.x", q(1).data(:, 1));
    put("xy.y", q(1).data(:, 2));
    put("xy.marks", q(1).mark_mode + " " + q(1).line_mode + " " + string(q(1).mark_style));

    // Screenshots of both figures, as Scilab exports them.
    xs2png(f, out_dir + "/memoscope.png");
    xs2png(g, out_dir + "/constellation.png");
    put("shots", isfile(out_dir + "/memoscope.png") & isfile(out_dir + "/constellation.png"));
    // No picture files without a folder named for them.
    put("files", size(findfiles(pwd(), "window-*"), "*"));
    put("done", 1);
catch
    [message, number, line, where] = lasterror();
    put("error", strsubst(message, ascii(10), " ") + " (line " + string(line) + " of " + where + ")");
end
exit(0);
