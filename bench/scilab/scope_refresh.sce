// What a scope's refresh costs in Scilab: a vector scope of 64 points
// redrawn at each of N activations, against the same diagram without it.
// Run by bench/scilab/scope_refresh.sh, with graphics (the figures) and
// without (the picture files' recording).
exec(getenv("VEXIL_LOADER"), -1);
function l = data(a, pa, b, pb), l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[1 1]); endfunction
function l = event(a, b), l = scicos_link(from=[a 1 0], to=[b 1 1], ct=[5 -1]); endfunction
function t = timed(with_scope, n)
    clk = SampleCLK("define"); clk.model.rpar = [1; 0]; clk.graphics.exprs = ["1"; "0"];
    scs_m = scicos_diagram(); scs_m.props.tf = n - 0.5;
    scs_m.objs(1) = clk;
    scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", 64, "bits", 2, "format", 1);
    scs_m.objs(3) = event(1, 2);
    if with_scope then
        scs_m.objs(4) = vexil_set(VX_VECTORSCOPE("define"), "window", 5, "points", 64, "xmin", 0, ...
                                  "xmax", 65, "ymin", 0, "ymax", 4, "abscissae", 1:64);
        scs_m.objs(5) = data(2, 1, 4, 1);
    end
    tic(); Info = scicos_simulate(scs_m, list()); t = toc();
endfunction
n = evstr(getenv("VEXIL_ACTIVATIONS", "2000"));
best = [%inf %inf];
for k = 1:3
    best = min(best, [timed(%f, n), timed(%t, n)]);
end
mprintf("%s: %d activations, %.3f s without the scope, %.3f s with it: %.1f us a refresh\n", ...
        getscilabmode(), n, best(1), best(2), 1e6 * (best(2) - best(1)) / n);
// (Scilab 6.1.1's shutdown after palette runs can hang: the figures are out.)
unix("kill -9 " + string(getpid()));
