// The scopes in Scilab's own graphic windows, in `scilab -nw` under a
// virtual display: a memory scope (two curves of four points, a grid), an
// XY scope of marks (a QPSK constellation), a vector scope drawing bars and
// an XYZ scope run in one diagram, with a Scilab-function block that reads
// the memory scope's figure at every activation while the simulation runs.
// The diagram runs twice, the second time with a folder named for picture
// files.  Each result is one "name value" line in $VEXIL_WINDOWS_OUT; the
// test reads them.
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
                     "position_x", 30, "position_y", 40, "width", 500, "height", 300, ...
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
    // Its event input, which "clocked" adds, is linked below as any other.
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

    // The vector scope: the constellation's source, eight symbols, as bars.
    vec = vexil_set(VX_VECTORSCOPE("define"), "window", 5, "points", 8, "options", 2, ...
                    "xmin", 0, "xmax", 9, "ymin", 0, "ymax", 4, "abscissae", 1:8);
    vec.graphics.id = "vec";
    scs_m.objs($ + 1) = vec;
    scs_m.objs($ + 1) = data(4, 1, length(scs_m.objs), 1);
    // The XYZ scope: the memory scope's samples on all three axes, curves
    // of four points that join (colour 2), in the box of its bounds.
    xyz = vexil_set(VX_SCOPXYZ("define"), "window", 6, "colour", 2, "buffer_points", 4, ...
                    "plot_flag_2", 1, "xmin", 0, "xmax", 8, "ymin", -1, "ymax", 9, "zmin", -2, "zmax", 10, ...
                    "view_alpha", 50, "view_theta", 30);
    scs_m.objs($ + 1) = xyz;
    k = length(scs_m.objs);
    for port = 1:3, scs_m.objs($ + 1) = data(2, 1, k, port); end

    // The figures' handles are Scilab's own after the run.
    function report(run)
        global probe_samples probe_seen
        put(run + ".windows", gsort(winsid(), "g", "i"));
        // The memory scope's figure: its caption, bounds, grid, and the two
        // curves of its last redraw.
        f = findobj("figure_id", 3);
        a = f.children(1);
        put(run + ".memo.name", f.figure_name);
        put(run + ".memo.bounds", a.data_bounds);
        put(run + ".memo.grid", a.grid);
        put(run + ".memo.title", a.title.text);
        put(run + ".memo.size", f.axes_size);
        put(run + ".memo.position", f.figure_position);
        p = curves_of(3);
        put(run + ".memo.curves", size(p, "*"));
        put(run + ".memo.buffer", vexil_state(Info, scs_m, "memo").z(1:8));
        put(run + ".memo.samples", probe_samples);
        for k = 1:size(p, "*")
            put(run + ".memo.curve" + string(k) + ".x", p(k).data(:, 1));
            put(run + ".memo.curve" + string(k) + ".y", p(k).data(:, 2));
            put(run + ".memo.curve" + string(k) + ".line", p(k).line_mode);
        end
        // What the figure showed while the run went on, activation by activation.
        for k = 1:size(probe_seen)
            put(run + ".memo.seen" + string(k), probe_seen(k));
        end

        // The constellation: one curve of marks over the last frame's symbols.
        g = findobj("figure_id", 4);
        put(run + ".xy.bounds", g.children(1).data_bounds);
        q = curves_of(4);
        put(run + ".xy.curves", size(q, "*"));
        r = vexil_state(Info, scs_m, "mod");
        put(run + ".xy.i", r.outputs(1));
        put(run + ".xy.q", r.outputs(2));
        put(run + ".xy.x", q(1).data(:, 1));
        put(run + ".xy.y", q(1).data(:, 2));
        put(run + ".xy.marks", q(1).mark_mode + " " + q(1).line_mode + " " + string(q(1).mark_style));

        // The vector scope: bars over its abscissae, its last input.
        v = curves_of(5);
        put(run + ".vec.curves", size(v, "*"));
        put(run + ".vec.style", string(v(1).polyline_style) + " " + v(1).line_mode);
        put(run + ".vec.x", v(1).data(:, 1));
        put(run + ".vec.y", v(1).data(:, 2));
        put(run + ".vec.input", vexil_state(Info, scs_m, "vec").z);

        // The XYZ scope: a 3-D view of its box, one polyline per redraw.
        h = findobj("figure_id", 6);
        put(run + ".xyz.view", h.children(1).view);
        put(run + ".xyz.bounds", h.children(1).data_bounds);
        put(run + ".xyz.angles", h.children(1).rotation_angles);
        c = curves_of(6);
        put(run + ".xyz.curves", size(c, "*"));
        for k = 1:size(c, "*")
            put(run + ".xyz.curve" + string(k), c(k).data);
        end
    endfunction

    vexil_seed(1);
    Info = scicos_simulate(scs_m, list());
    report("run");
    // No picture files without a folder named for them.
    put("run.files", size(findfiles(pwd(), "window-*"), "*"));

    // Screenshots of the figures, as Scilab exports them.
    shots = ["memoscope" "constellation" "vectorscope" "xyzscope"];
    for k = 1:4
        xs2png(findobj("figure_id", k + 2), out_dir + "/" + shots(k) + ".png");
        put("shot." + shots(k), isfile(out_dir + "/" + shots(k) + ".png"));
    end

    // Again, seeded alike, with a folder for the pictures: the same figures
    // (the same curves, none left over from the first run), and the files;
    // the constellation's figure, closed in between, is made again.
    delete(findobj("figure_id", 4));
    put("closed.windows", gsort(winsid(), "g", "i"));
    probe_samples = []; probe_seen = list();
    vexil_pictures(out_dir + "/pictures");
    vexil_seed(1);
    Info = scicos_simulate(scs_m, list());
    report("again");
    put("again.files", gsort(basename(findfiles(out_dir + "/pictures", "window-*.png")), "g", "i"));
    put("done", 1);
catch
    [message, number, line, where] = lasterror();
    put("error", strsubst(message, ascii(10), " ") + " (line " + string(line) + " of " + where + ")");
end
// Scilab leaves as a user's session does, through its own shutdown.
exit(0);
