// The cross-check's Scilab side: builds diagrams from the palette's
// interface functions, runs them with scicos_simulate, and writes one
// "name value" line per result to the file named by VEXIL_CROSSCHECK_OUT.
// Every diagram has its twin in tests/scilab/diagrams/ for vexil-sim.
out = mopen(getenv("VEXIL_CROSSCHECK_OUT"), "w");

// A loader that forgot Scilab's signal-processing library: the FFT block
// stops the run with an error that names it and the library.  The loader
// proper comes after, and the FFT routines are found from then on.
loadXcosLibs(); loadScicos();
vexil_out = strsubst(getenv("VEXIL_LOADER"), "/vexil_loader.sce", "");
exec(vexil_out + "/vexil_blocks.sce", -1);
link(getenv("VEXIL_BRIDGE"), [vexil_block_names(:, 1); "vx_seed"; "vx_calls"], "c");
exec(getenv("VEXIL_HELPERS"), -1);
exec(vexil_out + "/macros/VX_FFTCMPLX.sci", -1);
scs_m = scicos_diagram(); scs_m.props.tf = 0.5;
c = CONST_m("define"); c.graphics.exprs = "[1; 2; 3; 4; 5; 6; 7; 8]";
scs_m.objs(1) = c;
scs_m.objs(2) = vexil_set(VX_FFTCMPLX("define"), "n", 8);
scs_m.objs(3) = scicos_link(from=[1 1 0], to=[2 1 1], ct=[1 1]);
scs_m.objs(4) = scicos_link(from=[1 1 0], to=[2 2 1], ct=[1 1]);
try
    Info = scicos_simulate(scs_m, list(), "nw");
    mfprintf(out, "missing_library.error none\n");
catch
    mfprintf(out, "missing_library.error %s\n", strcat(lasterror(), " "));
end

exec(getenv("VEXIL_LOADER"), -1);
function put(name, value)
    mfprintf(out, "%s %.17g\n", name, value);
endfunction
function say(name, text)
    mfprintf(out, "%s %s\n", name, strcat(strsubst(text, ascii(10), " "), " "));
endfunction
// An interface that keeps the model it is given: scicos_simulate re-runs
// every block's interface, which would rebuild what a test has bent.
function [x, y, typ] = KEEP_MODEL(job, arg1, arg2)
    x = []; y = []; typ = [];
    if job == "set" then x = arg1; end
endfunction
function l = data_link(a, pa, b, pb)
    l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[1 1]);
endfunction
function l = event_link(a, pa, b, pb)
    l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[5 -1]);
endfunction
function clk = sample_clock(period)
    clk = SampleCLK("define");
    clk.model.rpar = [period; 0];
    clk.graphics.exprs = [string(period); "0"];
endfunction
// Output port `port` of the first block of the run whose function is fn.
function y = output_of(Info, fn, port)
    cpr = Info(2);
    y = [];
    for k = 1:size(cpr.sim.funs)
        if cpr.sim.funs(k) == fn then
            y = cpr.state.outtb(cpr.sim.outlnk(cpr.sim.outptr(k) + port - 1));
            return;
        end
    end
endfunction
function c = constant(v)
    c = CONST_m("define");
    c.graphics.exprs = vx_exact(v(:));
endfunction
// The continuous state of the first block of the run whose function is fn.
function x = continuous_state_of(Info, fn)
    cpr = Info(2);
    x = [];
    for k = 1:size(cpr.sim.funs)
        if cpr.sim.funs(k) == fn then
            x = cpr.state.x(cpr.sim.xptr(k):cpr.sim.xptr(k + 1) - 1);
            return;
        end
    end
endfunction
// The discrete state of the first block of the run whose function is fn.
function z = state_of(Info, fn)
    cpr = Info(2);
    z = [];
    for k = 1:size(cpr.sim.funs)
        if cpr.sim.funs(k) == fn then
            z = cpr.state.z(cpr.sim.zptr(k):cpr.sim.zptr(k + 1) - 1);
            return;
        end
    end
endfunction

// The QPSK link (diagrams/qpsk.json).
N = 64; frames = 200; EbN0 = 10^(4/10); sigma = sqrt(1/(4*EbN0));
scs_m = scicos_diagram(); scs_m.props.tf = frames;
scs_m.objs(1) = sample_clock(1);
scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", N, "bits", 2, "format", 1, "initial", 0);
scs_m.objs(3) = vexil_set(VX_MODPSK("define"), "n", N, "phases", 4);
scs_m.objs(4) = vexil_set(VX_AWGN("define"), "n", N, "deviation", sigma, "mean", 0);
scs_m.objs(5) = vexil_set(VX_DEMODPSK("define"), "n", N, "phases", 4);
ber = vexil_set(VX_TEB2("define"), "n", N, "bits", 2, "delay", 0); ber.graphics.id = "ber";
scs_m.objs(6) = ber;
scs_m.objs(7) = data_link(2, 1, 3, 1); scs_m.objs(8) = data_link(3, 1, 4, 1);
scs_m.objs(9) = data_link(3, 2, 4, 2); scs_m.objs(10) = data_link(4, 1, 5, 1);
scs_m.objs(11) = data_link(4, 2, 5, 2); scs_m.objs(12) = data_link(2, 1, 6, 1);
scs_m.objs(13) = data_link(5, 1, 6, 2);
scs_m.objs(14) = event_link(1, 1, 2, 1); scs_m.objs(15) = event_link(1, 1, 6, 1);
vexil_seed(1);
Info = scicos_simulate(scs_m, list(), "nw");
z = state_of(Info, "vx_teb2");
put("qpsk.errors", z(1));
put("qpsk.counted", z(2));
// The same results by the block's label.
r = vexil_state(Info, scs_m, "ber");
put("by_label.state", bool2s(r.block == "vx_teb2" & and(r.z == z)));
try
    r = vexil_state(Info, scs_m, "nothing");
    say("by_label.unknown", "none");
catch
    say("by_label.unknown", lasterror());
end

// A FIR of h = [0 0 1] fed by a constant (diagrams/fir_settle.json).
scs_m = scicos_diagram(); scs_m.props.tf = 0.5;
k = CONST_m("define"); k.model.rpar = 5; k.graphics.exprs = "5";
scs_m.objs(1) = k;
fir = vexil_set(VX_NFILTER("define"), "channels", 1, "taps", 3, "samples", 1, "coefficients", [0; 0; 1]);
fir.model.label = "fir";
scs_m.objs(2) = fir;
scs_m.objs(3) = data_link(1, 1, 2, 1);
Info = scicos_simulate(scs_m, list(), "nw");
r = vexil_state(Info, scs_m, "fir");
put("by_label.output", r.outputs(1));
put("fir_settle.shown", Info(2).state.outtb(2));
z = state_of(Info, "vx_nfilter");
put("fir_settle.z0", z(1)); put("fir_settle.z1", z(2)); put("fir_settle.z2", z(3));

// fftcmplx through both routines (diagrams/fft.json).
for routine = 0:1
    scs_m = scicos_diagram(); scs_m.props.tf = 0.5;
    scs_m.objs(1) = constant([1 2 3 4 5 6 7 8]);
    scs_m.objs(2) = constant([0 0.5 0 -0.5 1 0 0 2]);
    scs_m.objs(3) = vexil_set(VX_FFTCMPLX("define"), "n", 8, "routine", routine, "work_length", 100);
    scs_m.objs(4) = data_link(1, 1, 3, 1); scs_m.objs(5) = data_link(2, 1, 3, 2);
    Info = scicos_simulate(scs_m, list(), "nw");
    re = output_of(Info, "vx_fftcmplx", 1); im = output_of(Info, "vx_fftcmplx", 2);
    name = "fft." + ["radix", "mixed"](routine + 1);
    put(name + "_re0", re(1)); put(name + "_re3", re(4)); put(name + "_im5", im(6)); put(name + "_im7", im(8));
end

// Two event delays in a chain clocking a random source (diagrams/event_chain.json).
scs_m = scicos_diagram(); scs_m.props.tf = 4.75;
scs_m.objs(1) = sample_clock(1);
scs_m.objs(2) = constant(0);
scs_m.objs(3) = vexil_set(VX_PEVTDLY("define"), "base_delay", 0.25);
scs_m.objs(4) = vexil_set(VX_PEVTDLY("define"), "base_delay", 0.5);
scs_m.objs(5) = vexil_set(VX_GENINT("define"), "n", 1, "bits", 8, "format", 1);
scs_m.objs(6) = data_link(2, 1, 3, 1); scs_m.objs(7) = data_link(2, 1, 4, 1);
scs_m.objs(8) = event_link(1, 1, 3, 1); scs_m.objs(9) = event_link(3, 1, 4, 1);
scs_m.objs(10) = event_link(4, 1, 5, 1);
vexil_seed(1);
Info = scicos_simulate(scs_m, list(), "nw");
z = state_of(Info, "vx_genint"); put("event_chain.last", z(1));
z = state_of(Info, "vx_pevtdly"); put("event_chain.d1_toggle", z(1));

// A memory scope drawing a clocked random source into window 3
// (diagrams/scope.json); the picture is compared by the test.
scs_m = scicos_diagram(); scs_m.props.tf = 8.5;
scs_m.objs(1) = sample_clock(1);
scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", 1, "bits", 2, "format", 1);
scs_m.objs(3) = vexil_set(VX_MEMOSCOPE("define"), "window", 3, "points", 8, "title", "Symbols", "xmax", 8, "ymin", -1, "ymax", 4);
scs_m.objs(4) = data_link(2, 1, 3, 1);
scs_m.objs(5) = event_link(1, 1, 2, 1);
vexil_seed(1);
Info = scicos_simulate(scs_m, list(), "nw");
z = state_of(Info, "vx_genint"); put("scope.last", z(1));

// Chua's circuit for two time units (diagrams/chua.json), integrated by
// Scilab's solver to the same tolerances.
scs_m = scicos_diagram(); scs_m.props.tf = 2;
scs_m.props.tol(1) = 1e-12; scs_m.props.tol(2) = 1e-10;
scs_m.objs(1) = vexil_set(VX_SYSTEMG("define"), "gain", 15.6, "inner_slope", -8/7, "outer_slope", -5/7, "state", 0.7);
scs_m.objs(2) = vexil_set(VX_SYSTEMH("define"), "gain", 1, "coupling", -28, "state", 0, "state_two", 0);
scs_m.objs(3) = data_link(1, 1, 2, 1);
scs_m.objs(4) = data_link(2, 1, 1, 1);
Info = scicos_simulate(scs_m, list(), "nw");
x = continuous_state_of(Info, "vx_systemg"); put("chua.x", x(1));
x = continuous_state_of(Info, "vx_systemh"); put("chua.y", x(1)); put("chua.z", x(2));

// The synthesizer (diagrams/pll.json): VCO, programmable divider and
// phase-frequency detector of the palette, a proportional-integral loop
// filter of Scilab's own gains, sums and clocked delay.
h = 0.005; fref = 1; N = 10; f0 = 9; kv = 2; Kp = 0.875; Ki = 0.079;
function b = gain(k)
    b = GAINBLK_f("define"); b.graphics.exprs = vx_exact(k);
endfunction
function b = adder()
    b = SUMMATION("define"); b.graphics.exprs = ["1"; "[1; 1]"; "0"];
endfunction
scs_m = scicos_diagram(); scs_m.props.tf = 40;
scs_m.objs(1) = sample_clock(h);
ref = SampleCLK("define"); ref.graphics.exprs = [vx_exact(1 / fref); "0.5"];
scs_m.objs(2) = ref;
scs_m.objs(3) = constant(1);
scs_m.objs(4) = constant(0);
scs_m.objs(5) = vexil_set(VX_VCO("define"), "period", h, "free_frequency", 2*%pi*f0, "gain", 2*%pi*kv, ..
                          "phase_step", 2*%pi, "step_from_input", 1, "saturation", 0, "saturation_scale", 0);
scs_m.objs(6) = vexil_set(VX_DIVPROGR("define"), "delay", 0, "modulus", N);
scs_m.objs(7) = vexil_set(VX_PFD("define"), "channels", 1, "mode", 0, "source_current", 1, "sink_current", 1, "leakage", 0);
scs_m.objs(8) = gain(Kp);
scs_m.objs(9) = gain(h * Ki);
integral = DOLLAR("define"); integral.graphics.exprs = ["0"; "0"];
scs_m.objs(10) = integral;
scs_m.objs(11) = adder();
scs_m.objs(12) = adder();
scs_m.objs(13) = data_link(12, 1, 5, 1); scs_m.objs(14) = data_link(3, 1, 5, 2);
scs_m.objs(15) = data_link(4, 1, 6, 1); scs_m.objs(16) = data_link(7, 1, 8, 1);
scs_m.objs(17) = data_link(7, 1, 9, 1); scs_m.objs(18) = data_link(10, 1, 11, 1);
scs_m.objs(19) = data_link(9, 1, 11, 2); scs_m.objs(20) = data_link(11, 1, 10, 1);
scs_m.objs(21) = data_link(8, 1, 12, 1); scs_m.objs(22) = data_link(10, 1, 12, 2);
scs_m.objs(23) = event_link(1, 1, 5, 1); scs_m.objs(24) = event_link(1, 1, 10, 1);
scs_m.objs(25) = event_link(5, 1, 6, 1); scs_m.objs(26) = event_link(2, 1, 7, 1);
scs_m.objs(27) = event_link(6, 1, 7, 2);
Info = scicos_simulate(scs_m, list(), "nw");
z = state_of(Info, "vx_vco"); put("pll.vco_z0", z(1)); put("pll.vco_z1", z(2));
z = state_of(Info, "vx_divprogr"); put("pll.divider_z0", z(1));
z = state_of(Info, "vx_pfd"); put("pll.detector_z0", z(1)); put("pll.detector_z1", z(2));
z = state_of(Info, "dollar4"); put("pll.integral", z(1));

// Two clocks ticking together on the two inputs of a pair of counters
// (diagrams/two_clocks.json): one clock counts on the first counter and
// resets the second, the other the reverse.  Each event is an activation of
// its own, so whichever comes first, exactly one counter is left at 1; one
// activation with both bits would change neither.  A clock of its own is
// an event delay that feeds itself, as Scicos' CLOCK_c is inside:
// SampleCLKs of one period and offset are merged by the compiler into one
// source, whose single event carries both bits (diagrams/sampled_clocks.json).
// The counters are told apart by their limits, as the compiled diagram
// keeps its own order of blocks.
function n = state_of_limit(Info, limit)
    cpr = Info(2);
    n = [];
    for k = 1:size(cpr.sim.funs)
        if cpr.sim.funs(k) == "vx_diva" & cpr.sim.ipar(cpr.sim.ipptr(k)) == limit then
            n = cpr.state.z(cpr.sim.zptr(k));
            return;
        end
    end
endfunction
function d = ticker(period)
    d = EVTDLY_c("define");
    d.model.rpar = [period; 0]; d.model.firing = 0;
    d.graphics.exprs = [string(period); "0"];
endfunction
for kind = ["two_clocks", "sampled_clocks"]
    scs_m = scicos_diagram(); scs_m.props.tf = 2.5;
    if kind == "two_clocks" then
        scs_m.objs(1) = ticker(1); scs_m.objs(2) = ticker(1);
    else
        scs_m.objs(1) = sample_clock(1); scs_m.objs(2) = sample_clock(1);
    end
    scs_m.objs(3) = vexil_set(VX_DIVA("define"), "limit", 5);
    scs_m.objs(4) = vexil_set(VX_DIVA("define"), "limit", 6);
    scs_m.objs(5) = event_link(1, 1, 3, 1); scs_m.objs(6) = event_link(2, 1, 3, 2);
    scs_m.objs(7) = event_link(2, 1, 4, 1); scs_m.objs(8) = event_link(1, 1, 4, 2);
    if kind == "two_clocks" then
        scs_m.objs(9) = event_link(1, 1, 1, 1); scs_m.objs(10) = event_link(2, 1, 2, 1);
    end
    Info = scicos_simulate(scs_m, list(), "nw");
    put(kind + ".first", state_of_limit(Info, 5)); put(kind + ".second", state_of_limit(Info, 6));
end

// An unpacker bent to have no event input, so that it inherits from a
// counter whose only events come on its input 2.  No block of the palette
// that can inherit reads its event bits, and vexil-sim refuses this one
// without its events, so the diagram has no twin: it records which bits
// Scicos hands an inheriting block.  Its word is 2 in fields of 2 bits:
// bit 2 shows it (-2) and empties it, bit 1 loads the counter's level (1)
// in its place, both bits do both, and no bit leaves it alone.
scs_m = scicos_diagram(); scs_m.props.tf = 0.75;
reset = SampleCLK("define"); reset.model.rpar = [2; 0.5]; reset.graphics.exprs = ["2"; "0.5"];
scs_m.objs(1) = reset;
scs_m.objs(2) = vexil_set(VX_DIVA("define"), "limit", 2);
u = vexil_set(VX_DESTOCKBIT("define"), "bits", 2); u.gui = "KEEP_MODEL"; u.model.evtin = []; u.model.dstate = 2;
scs_m.objs(3) = u;
scs_m.objs(4) = event_link(1, 1, 2, 2);
scs_m.objs(5) = data_link(2, 1, 3, 1);
Info = scicos_simulate(scs_m, list(), "nw");
z = state_of(Info, "vx_destockbit"); put("inherited_bits.word", z(1));
y = output_of(Info, "vx_destockbit", 1); put("inherited_bits.shown", y(1));

// A stateless block on a clock (diagrams/stateless.json): it is called
// for its outputs at each tick, never for a state update.
before = vexil_calls("fmodulo");
scs_m = scicos_diagram(); scs_m.props.tf = 9.5;
scs_m.objs(1) = sample_clock(1);
scs_m.objs(2) = constant(2.5);
scs_m.objs(3) = vexil_set(VX_FMODULO("define"), "clocked", 1, "modulus", 4);
scs_m.objs(4) = data_link(2, 1, 3, 1); scs_m.objs(5) = event_link(1, 1, 3, 1);
Info = scicos_simulate(scs_m, list(), "nw");
put("stateless.calls", vexil_calls("fmodulo") - before);
y = output_of(Info, "vx_fmodulo", 1); put("stateless.shown", y(1));

// An error counter whose event input is left open: Scicos initialises and
// ends it but never runs it; the bridge says so on the console.
scs_m = scicos_diagram(); scs_m.props.tf = 3;
scs_m.objs(1) = sample_clock(1);
scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", 4, "bits", 2, "format", 1);
open = vexil_set(VX_TEB2("define"), "n", 4, "bits", 2); open.graphics.id = "open"; open.model.label = "open";
scs_m.objs(3) = open;
scs_m.objs(4) = data_link(2, 1, 3, 1); scs_m.objs(5) = data_link(2, 1, 3, 2);
scs_m.objs(6) = event_link(1, 1, 2, 1);
Info = scicos_simulate(scs_m, list(), "nw");
r = vexil_state(Info, scs_m, "open");
say("open_event.z", strcat(string(r.z'), " "));

// Ports of different sizes linked: Scicos' own check refuses the diagram.
scs_m = scicos_diagram(); scs_m.props.tf = 2;
scs_m.objs(1) = sample_clock(1);
scs_m.objs(2) = vexil_set(VX_GENINT("define"), "n", 4, "bits", 2, "format", 1);
scs_m.objs(3) = vexil_set(VX_MODPSK("define"), "n", 8, "phases", 4);
scs_m.objs(4) = data_link(2, 1, 3, 1);
scs_m.objs(5) = event_link(1, 1, 2, 1);
try
    Info = scicos_simulate(scs_m, list(), "nw");
    say("wrong_size.error", "none");
catch
    say("wrong_size.error", lasterror());
end

// A port of 32-bit integers on a record-form block: a Scicos error that
// names the block, and Scilab carries on.
scs_m = scicos_diagram(); scs_m.props.tf = 2;
scs_m.objs(1) = sample_clock(1);
g = VX_GENINT("define"); g.gui = "KEEP_MODEL"; g.model.outtyp = 3;
m = VX_MODPSK("define"); m.gui = "KEEP_MODEL"; m.model.intyp = 3;
scs_m.objs(2) = g; scs_m.objs(3) = m;
scs_m.objs(4) = event_link(1, 1, 2, 1);
scs_m.objs(5) = data_link(2, 1, 3, 1);
try
    Info = scicos_simulate(scs_m, list(), "nw");
    say("int_port.error", "none");
catch
    say("int_port.error", lasterror());
end

// Parameters that do not fit the record: the block refuses them at job 4.
scs_m = scicos_diagram(); scs_m.props.tf = 2;
scs_m.objs(1) = sample_clock(1);
g = vexil_set(VX_GENINT("define"), "n", 4); g.gui = "KEEP_MODEL"; g.model.ipar = 2;
scs_m.objs(2) = g;
scs_m.objs(3) = event_link(1, 1, 2, 1);
try
    Info = scicos_simulate(scs_m, list(), "nw");
    say("short_ipar.error", "none");
catch
    say("short_ipar.error", lasterror());
end

// A value the interface refuses, without a dialog.
try
    b = vexil_set(VX_MODPSK("define"), "n", 0);
    say("refused.error", "none");
catch
    say("refused.error", lasterror());
end
try
    b = vexil_set(VX_MODPSK("define"), "taps", 3);
    say("unknown.error", "none");
catch
    say("unknown.error", lasterror());
end

// Values the interfaces refuse, through vexil_set and through the block's
// dialog: each refusal names the parameter and leaves the block, exprs
// included, as it was.
function same = unchanged(b, b0)
    same = bool2s(and(b.graphics.exprs == b0.graphics.exprs) & and(b.model.rpar == b0.model.rpar) & ..
                  and(b.model.ipar == b0.model.ipar) & and(b.model.dstate == b0.model.dstate));
endfunction
// A user who types one field, is refused, and cancels: the dialog as
// Scicos evaluates it, once, then a cancel.
function varargout = dialog_once(desc, labels, typ, ini)
    global dialog_calls dialog_field dialog_text
    dialog_calls = dialog_calls + 1;
    n = argn(1);
    if dialog_calls > 1 then
        varargout(1) = %f;
        for k = 2:n, varargout(k) = []; end
        return;
    end
    ini(dialog_field) = dialog_text;
    execstr("[" + strcat("o" + string(1:n), ", ") + "] = setvalue(desc, labels, typ, ini);");
    for k = 1:n, execstr("varargout(k) = o" + string(k) + ";"); end
endfunction
function message(text)
    global dialog_said
    dialog_said = [dialog_said; text(:)];
endfunction
refusals = list(list("VX_MODPSK", "phases", "four"), list("VX_MODPSK", "phases", 1+%i), ..
                list("VX_AWGN", "deviation", %nan), list("VX_AWGN", "deviation", -%inf), ..
                list("VX_AWGN", "deviation", [1 2]), list("VX_MEMOSCOPE", "title", 5), ..
                list("VX_GENINT", "n", 2.5), list("VX_GENINT", "n", %t));
for k = 1:size(refusals)
    r = refusals(k);
    execstr("b0 = " + r(1) + "(""define"");");
    [b, msg] = vexil_set(b0, r(2), r(3));
    say("strict." + string(k) + ".message", msg);
    put("strict." + string(k) + ".unchanged", unchanged(b, b0));
    if type(r(3)) == 1 & size(r(3), "*") == 1 & r(1) <> "VX_MEMOSCOPE" then
        global dialog_calls dialog_field dialog_text dialog_said
        execstr("names = " + r(1) + "(""names"");");
        dialog_calls = 0; dialog_field = find(names == r(2)); dialog_text = vx_exact(r(3)); dialog_said = [];
        scicos_getvalue = dialog_once; %scicos_prob = %f; %scicos_context = struct();
        execstr("b = " + r(1) + "(""set"", b0);");
        clear scicos_getvalue;
        say("dialog." + string(k) + ".message", strcat(dialog_said, " "));
        put("dialog." + string(k) + ".unchanged", unchanged(b, b0));
    end
end
clear message;

// Ports that exist only in some modes: the interface builds those whose
// condition holds for the parameters given, in their order.
modes = list(list("VX_NOISEBLK", "mode", 0), list("VX_NOISEBLK", "mode", 2), ..
             list("VX_MASH", "route", 0), list("VX_MASH", "route", 1), ..
             list("VX_VCO", "step_from_input", 0), list("VX_VCO", "step_from_input", 1));
for k = 1:size(modes)
    m = modes(k);
    execstr("b = vexil_set(" + m(1) + "(""define""), m(2), m(3));");
    key = "ports." + m(1) + "." + m(2) + "." + string(m(3));
    put(key + ".in", size(b.model.in, "*"));
    put(key + ".out", size(b.model.out, "*"));
end

// Every block of the palette, as its interface defines it: its inputs fed
// by constants, its event inputs by a clock.
put("blocks", size(vexil_block_names, 1));
for kb = 1:size(vexil_block_names, 1)
    fn = part(vexil_block_names(kb, 1), 4:length(vexil_block_names(kb, 1)));
    execstr("blk = " + vexil_block_names(kb, 2) + "(""define"");");
    scs_m = scicos_diagram(); scs_m.props.tf = 3;
    scs_m.objs(1) = blk;
    n = 1;
    for p = 1:size(blk.model.in, "*")
        c = CONST_m("define");
        c.graphics.exprs = sci2exp(0.5 * ones(blk.model.in(p), 1));
        n = n + 1; scs_m.objs(n) = c;
        n = n + 1; scs_m.objs(n) = data_link(n - 1, 1, 1, p);
    end
    for p = 1:size(blk.model.evtin, "*")
        n = n + 1; scs_m.objs(n) = sample_clock(1);
        n = n + 1; scs_m.objs(n) = event_link(n - 1, 1, 1, p);
    end
    try
        Info = scicos_simulate(scs_m, list(), "nw");
        say("run." + fn, "ok");
    catch
        say("run." + fn, lasterror());
    end
    put("calls." + fn, vexil_calls(fn));
end

// A parameter that the diagram's context makes unacceptable: Scicos'
// evaluation of the diagram says so (on the console here) and goes on with
// the block's previous parameters, rather than asking again for ever.
b = VX_MODPSK("define");
b.graphics.exprs(1) = "nn";
scs_m = scicos_diagram(); scs_m.props.tf = 1; scs_m.props.context = "nn = 0";
scs_m.objs(1) = constant(1); scs_m.objs(2) = b;
scs_m.objs(3) = data_link(1, 1, 2, 1);
try
    Info = scicos_simulate(scs_m, list(), "nw");
    say("context.refused", "went on");
catch
    say("context.refused", lasterror());
end

// The catalogue's expressions as the interface functions translate them
// (the test writes them, and compares with the simulator's parser).
if getenv("VEXIL_EXPRESSIONS", "") <> "" then
    exec(getenv("VEXIL_EXPRESSIONS"), -1);
end

// Before each run Scicos saves the session's To Workspace results (structs
// of values and time) for the run to read: the palette's helpers take that
// step over, and it still saves them.
ws = struct("time", [0; 1], "values", [1; 2]);
deletefile(TMPDIR + "/Workspace/ws");
scs_m = scicos_diagram(); scs_m.props.tf = 1;
scs_m.objs(1) = constant(1);
Info = scicos_simulate(scs_m, list(), "nw");
put("workspace.saved", bool2s(isfile(TMPDIR + "/Workspace/ws")));

put("done", 1);
mclose(out);
