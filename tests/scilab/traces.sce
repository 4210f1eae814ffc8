// The trace cross-check's Scilab side: diagrams of tests/scilab/diagrams/
// rebuilt from the palette's interface functions, each signal recorded by
// a TOWS_c where its twin has a probe, and written to the file named by
// VEXIL_TRACES_OUT as one "trace date value" line per recorded date.
exec(getenv("VEXIL_LOADER"), -1);
out = mopen(getenv("VEXIL_TRACES_OUT"), "w");
function l = data_link(a, pa, b, pb)
    l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[1 1]);
endfunction
function l = event_link(a, pa, b, pb)
    l = scicos_link(from=[a pa 0], to=[b pb 1], ct=[5 -1]);
endfunction
function clk = sample_clock(period, offset)
    clk = SampleCLK("define");
    clk.model.rpar = [period; offset];
    clk.graphics.exprs = [vx_exact(period); vx_exact(offset)];
endfunction
function c = constant(v)
    c = CONST_m("define");
    c.graphics.exprs = vx_exact(v(:));
endfunction
// A recorder of one scalar signal into the workspace variable `name`.
function w = recorder(name)
    w = TOWS_c("define");
    w.graphics.exprs = ["100000"; name; "0"];
    w.model.ipar = [100000; length(name); ascii(name)'; 0];
endfunction
// Every row the recorder `name` kept, as the trace `trace`.
function write_trace(trace, name)
    r = evstr(name);
    for k = 1:size(r.time, 1)
        mfprintf(out, "%s %.17g %.17g\n", trace, r.time(k), r.values(k));
    end
endfunction

// The synthesizer (diagrams/pll.json, as tests/scilab/crosscheck.sce
// builds it), with the control recorded on both clocks and the pump on
// the reference.
h = 0.005; fref = 1; N = 10; f0 = 9; kv = 2; Kp = 0.875; Ki = 0.079;
function b = gain(k)
    b = GAINBLK_f("define"); b.graphics.exprs = vx_exact(k);
endfunction
function b = adder()
    b = SUMMATION("define"); b.graphics.exprs = ["1"; "[1; 1]"; "0"];
endfunction
scs_m = scicos_diagram(); scs_m.props.tf = 40;
scs_m.objs(1) = sample_clock(h, 0);
scs_m.objs(2) = sample_clock(1 / fref, 0.5);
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
scs_m.objs(28) = recorder("pll_control");
scs_m.objs(29) = data_link(12, 1, 28, 1); scs_m.objs(30) = event_link(1, 1, 28, 1);
scs_m.objs(31) = recorder("pll_reference");
scs_m.objs(32) = data_link(12, 1, 31, 1); scs_m.objs(33) = event_link(2, 1, 31, 1);
scs_m.objs(34) = recorder("pll_pump");
scs_m.objs(35) = data_link(7, 1, 34, 1); scs_m.objs(36) = event_link(2, 1, 34, 1);
Info = scicos_simulate(scs_m, list(), "nw");
write_trace("pll.control", "pll_control");
write_trace("pll.reference", "pll_reference");
write_trace("pll.pump", "pll_pump");

// Two sampled clocks that tick together every 0.6 (diagrams/two_rates.json):
// random symbols every 0.2, sampled and held every 0.3 from 0.1.
scs_m = scicos_diagram(); scs_m.props.tf = 6;
scs_m.objs(1) = sample_clock(0.2, 0);
scs_m.objs(2) = sample_clock(0.3, 0.1);
scs_m.objs(3) = vexil_set(VX_GENINT("define"), "n", 1, "bits", 3, "format", 1);
held = DOLLAR("define"); held.graphics.exprs = ["0"; "0"];
scs_m.objs(4) = held;
scs_m.objs(5) = data_link(3, 1, 4, 1);
scs_m.objs(6) = event_link(1, 1, 3, 1); scs_m.objs(7) = event_link(2, 1, 4, 1);
scs_m.objs(8) = recorder("two_symbols");
scs_m.objs(9) = data_link(3, 1, 8, 1); scs_m.objs(10) = event_link(1, 1, 8, 1);
scs_m.objs(11) = recorder("two_sampled");
scs_m.objs(12) = data_link(3, 1, 11, 1); scs_m.objs(13) = event_link(2, 1, 11, 1);
scs_m.objs(14) = recorder("two_held");
scs_m.objs(15) = data_link(4, 1, 14, 1); scs_m.objs(16) = event_link(2, 1, 14, 1);
vexil_seed(1);
Info = scicos_simulate(scs_m, list(), "nw");
write_trace("two_rates.symbols", "two_symbols");
write_trace("two_rates.sampled", "two_sampled");
write_trace("two_rates.held", "two_held");

mfprintf(out, "done\n");
mclose(out);
exit
