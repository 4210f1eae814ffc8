// Helpers of the palette's interface functions and of scripts that use it.

// Scicos' own scicos_workspace_init, which scicos_simulate and
// xcos_simulate call before every run, with the same effect (each
// variable of the session that holds a To Workspace result, a struct of
// values and time, is saved for the run), but with the session's macro
// libraries left out of the variables it evaluates.  Scicos' version
// evaluates every variable, libraries included, into one local variable in
// turn; Scilab 6.1.1 releases a library once too often when a variable that
// held it is given another value, so a session with any variable whose name
// sorts after its last library (z, y, ...) frees that library twice when it
// exits (scilab/README.md tells the whole story).  Defined again silently
// when the helpers are run twice in a session.
vexil_prot = funcprot(); funcprot(0);
function scicos_workspace_init()
    path = TMPDIR + "/Workspace/";
    mkdir(path);
    prt = funcprot(); funcprot(0);
    varnames = who("get");
    protected = ["ans" "%e" "%eps" "%fftw" "%gui" "%i" "%inf" "%io" "%nan" "%pi" "%s" "%z" "%tk" "PWD" "SCI" "SCIHOME" "TMPDIR" "home" "workingDirectory" "workingfiles"];
    varnames(members(varnames, [protected, matrix(librarieslist(), 1, -1)]) <> 0) = [];
    for var = varnames'
        v = evstr(var);
        if typeof(v) == "st" then
            fn = fieldnames(v);
            if and(fn == ["values"; "time"] | fn == ["time"; "values"]) then
                if execstr("x = v.values", "errcatch") == 0 then
                    if execstr("t = v.time", "errcatch") == 0 then
                        execstr("save(""" + path + var + """, ""x"", ""t"")");
                    end
                end
            end
        end
    end
    funcprot(prt);
endfunction
funcprot(vexil_prot); clear vexil_prot;

// c ? a : b of the catalogue's expressions, entry by entry.
function r = vx_if(c, a, b)
    if size(a, "*") == 1 then a = a * ones(c); end
    if size(b, "*") == 1 then b = b * ones(c); end
    r = b;
    r(c) = a(c);
endfunction

// The work length the mixed-radix FFT routine needs for n values, by the
// rule of the library's factorisation routine d; -1 when no length will do
// (n = 0, or more factors than the routine orders).
function lw = vx_fft_work_length(n)
    lw = -1;
    rest = abs(n);
    if rest == 0 then return; end
    if rest == 1 then lw = 0; return; end
    f = [];
    while modulo(rest, 16) == 0
        f = [f 4]; rest = rest / 16;
    end
    j = 3;
    while j * j <= rest
        while modulo(rest, j * j) == 0
            f = [f j]; rest = rest / (j * j);
        end
        j = j + 2;
    end
    squares = size(f, "*");
    perm = 0;
    if rest <= 4 then
        if rest <> 1 then f = [f rest]; end
    else
        if modulo(rest, 4) == 0 then f = [f 2]; rest = rest / 4; end
        squares = size(f, "*");
        perm = max(2 * squares + 2, rest - 1);
        j = 2;
        while j * j <= rest
            if modulo(rest, j) == 0 then f = [f j]; rest = rest / j; end
            j = floor((j + 1) / 2) * 2 + 1;
        end
        if rest > 1 then f = [f rest]; end
    end
    count = size(f, "*");
    if count <= squares + 1 then perm = count + squares + 1; end
    if count + squares > 15 then return; end
    lw = min(8 * max(f) + perm + 14, 2147483647);
endfunction

// 1 when the radix-8/4/2 FFT routine takes n values (a power of 2 from 2
// to 32768), else 0.
function r = vx_radix842_length(n)
    r = 0;
    if n >= 2 & n <= 32768 & n == floor(n) then
        r = bool2s(2 ^ round(log2(n)) == n);
    end
endfunction

// A vector parameter of n entries: one value fills it, n values are kept,
// anything else is refused with a message.
function [v, msg] = vx_fill(v, n, name)
    msg = "";
    if size(v, "*") == 1 then
        v = v * ones(n, 1);
    elseif size(v, "*") == n then
        v = v(:);
    else
        msg = msprintf("%s needs %d entries (or one for all), not %d", name, n, size(v, "*"));
    end
endfunction

// A text as the host's character codes: 0-9 digits, 10-35 a-z, -10...-35
// A-Z, 36 ".", 40 space; other characters as the graphics host reads them.
function codes = vx_codes(text)
    codes = [];
    chars = ascii(text);
    for c = chars
        if c >= 48 & c <= 57 then k = c - 48;
        elseif c >= 97 & c <= 122 then k = c - 97 + 10;
        elseif c >= 65 & c <= 90 then k = -(c - 65 + 10);
        else
            k = 40;
            others = [46 95 45 43 32 40 41 44 58 61 47 42 37 35];
            values = [36 37 38 39 40 41 42 43 44 45 46 47 48 49];
            j = find(others == c);
            if j <> [] then k = values(j); end
        end
        codes = [codes; k];
    end
endfunction

// A real matrix as text that evaluates to exactly the same doubles (the
// default display keeps 10 digits only); complex, infinite and NaN entries
// are kept too, so that the interface sees and refuses them.
function t = vx_exact(v)
    function s = one(x)
        if isnan(x) then s = "%nan";
        elseif x == %inf then s = "%inf";
        elseif x == -%inf then s = "-%inf";
        else s = msprintf("%.17g", x);
        end
    endfunction
    function s = entry(x)
        if isreal(x) then s = one(x);
        else s = "complex(" + one(real(x)) + ", " + one(imag(x)) + ")";
        end
    endfunction
    if v == [] then
        t = "[]";
        return;
    end
    v = double(v);
    texts = [];
    for k = 1:size(v, "*")
        texts = [texts; entry(v(k))];
    end
    if size(v, "*") == 1 then t = texts;
    else t = "[" + strcat(texts, "; ") + "]";
    end
endfunction

// Sets named parameters of a block without a dialog:
//   blk = vexil_set(VX_GENINT("define"), "n", 8, "bits", 2)
// checks them as the dialog does, and rebuilds the block's record.  A value
// the block refuses is an error that names the block and the parameter;
// with a second output, [blk, msg] = vexil_set(...), the block comes back
// unchanged and msg says why instead.
function [blk, msg] = vexil_set(blk, varargin)
    gui = blk.gui;
    given = blk;
    execstr("[names, texts] = " + gui + "(""names"")");
    if modulo(size(varargin), 2) <> 0 then
        error(msprintf("vexil block %s: vexil_set takes names and values in pairs", gui));
    end
    exprs = blk.graphics.exprs;
    msg = "";
    for k = 1:2:size(varargin)
        name = varargin(k);
        i = [];
        if type(name) == 10 & size(name, "*") == 1 then i = find(names == name); end
        if i == [] then
            if type(name) <> 10 then name = sci2exp(name); end
            error(msprintf("vexil block %s: no parameter named %s (it has %s)", gui, strcat(name, " "), strcat(names, ", ")));
        end
        v = varargin(k + 1);
        if texts(i) then
            if type(v) <> 10 | size(v, "*") <> 1 then msg = name + " must be one text"; break; end
            exprs(i) = v;
        elseif type(v) == 10 then
            if size(v, "*") <> 1 then msg = name + " must be a number or one expression"; break; end
            exprs(i) = v;
        elseif or(type(v) == [1 8]) then
            exprs(i) = vx_exact(v);
        else
            msg = name + " must be a number, not a " + typeof(v);
            break;
        end
    end
    // Each field as the dialog would evaluate it, then the interface's own
    // checks: a refusal leaves the block as it was given.
    if msg == "" then
        values = list();
        for i = 1:size(names, "*")
            if texts(i) then
                values(i) = exprs(i);
            elseif execstr("values(i) = " + exprs(i) + ";", "errcatch") <> 0 then
                msg = names(i) + " = " + exprs(i) + " cannot be evaluated: " + strcat(lasterror(), " ");
                break;
            end
        end
    end
    if msg == "" then
        execstr("[unused, msg] = " + gui + "_model(blk.model, values);");
    end
    if msg <> "" then
        blk = given;
        msg = msprintf("vexil block %s: %s", convstr(part(gui, 4:length(gui)), "l"), msg);
        if argn(1) < 2 then error(msg); end
        return;
    end
    blk.graphics.exprs = exprs;
    %vexil_batch = %t;
    %scicos_prob = %f;
    %scicos_context = struct();
    needcompile = 0;
    scicos_getvalue = setvalue;
    getvalue = setvalue;
    execstr("blk = " + gui + "(""set"", blk)");
endfunction

// The draws of the next run as a fresh vexil-sim run with this seed has
// them: the companion kernels' generator and the blocks' shared source.
function vexil_seed(seed)
    unused = call("vx_seed", double(seed), 1, "i", "out", [1, 1], 2, "d");
endfunction

// Scope windows are written as DIR/window-N.png and .svg.
function vexil_pictures(dir)
    setenv("VEXIL_PICTURES", dir);
endfunction

// How often the block function has been called in this Scilab (all jobs),
// e.g. vexil_calls("genint").
function n = vexil_calls(name)
    n = call("vx_calls", name, 1, "c", "out", [1, 1], 2, "d");
endfunction

// What a block holds after a run, found by its label in the diagram
// (graphics.id, or model.label):
//   Info = scicos_simulate(scs_m, list(), "nw");
//   r = vexil_state(Info, scs_m, "ber");   // r.z(1): the errors counted
// r.z is its discrete state, r.x its continuous state, r.outputs a list of
// its output ports' values, r.block its computational function.
function r = vexil_state(Info, scs_m, label)
    k = [];
    for i = 1:size(scs_m.objs)
        o = scs_m.objs(i);
        if typeof(o) == "Block" then
            if o.graphics.id == label | o.model.label == label then k = [k, i]; end
        end
    end
    if k == [] then
        error(msprintf("vexil_state: no block of the diagram is labelled %s", label));
    elseif size(k, "*") > 1 then
        error(msprintf("vexil_state: %d blocks of the diagram are labelled %s", size(k, "*"), label));
    end
    // scicos_simulate returns the compiled diagram in a list; Xcos'
    // xcos_simulate returns it as it is.
    if typeof(Info) == "cpr" then
        cpr = Info;
    elseif typeof(Info) == "list" & size(Info) >= 2 then
        cpr = Info(2);
    else
        error("vexil_state: Info is what scicos_simulate or xcos_simulate returned");
    end
    c = [];
    for j = 1:size(cpr.corinv)
        path = cpr.corinv(j);
        if size(path, "*") == 1 then
            if path == k then c = j; break; end
        end
    end
    if c == [] then
        error(msprintf("vexil_state: the block labelled %s is not in the compiled diagram", label));
    end
    r = struct();
    r.block = cpr.sim.funs(c);
    r.z = cpr.state.z(cpr.sim.zptr(c):cpr.sim.zptr(c + 1) - 1);
    r.x = cpr.state.x(cpr.sim.xptr(c):cpr.sim.xptr(c + 1) - 1);
    r.outputs = list();
    for q = cpr.sim.outptr(c):cpr.sim.outptr(c + 1) - 1
        r.outputs($ + 1) = cpr.state.outtb(cpr.sim.outlnk(q));
    end
endfunction
