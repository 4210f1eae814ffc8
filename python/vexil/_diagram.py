"""Diagrams from Python: loaded from a file or built here, then checked,
run and swept by the simulator's own engine (the numbers vexil-sim gives
for the same diagram and seed)."""
import copy
import json
import os
import tempfile

import numpy as np

from . import _vexil


def _port(end, what):
    """'blk:2', or ('blk', 2)."""
    if isinstance(end, str):
        return end
    if isinstance(end, (tuple, list)) and len(end) == 2:
        return f"{end[0]}:{int(end[1])}"
    raise ValueError(f"{what}: expected 'block:port' or (block, port), got {end!r}")


def _settings(settings):
    """{'EbN0dB': 4, 'mod.ipar[0]': 8} as vexil-sim's --set texts."""
    if not settings:
        return []
    return [f"{name}={value}" for name, value in settings.items()]


def _read_probe(path):
    """A probe's CSV file as {column: float64 array}."""
    with open(path) as f:
        header = f.readline().strip().split(",")
    data = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    if data.size == 0:
        data = np.zeros((0, len(header)))
    return {name: np.ascontiguousarray(data[:, k]) for k, name in enumerate(header)}


class RunResult:
    """One run's summary: results (dict of floats), analyses (the
    diagram's analyses of its probes, {name: {output: float}}), blocks (the
    reported blocks' final z and x as arrays), probes ({file stem: {column:
    array}}), counts (final_time, activations, events, block_calls),
    replicas; pictures (files) only when the run was given a folder."""

    def __init__(self, summary, probes):
        self.ok = summary["ok"]
        self.error = summary["error"]
        self.final_time = summary["final_time"]
        self.activations = summary["activations"]
        self.events = summary["events"]
        self.block_calls = summary["block_calls"]
        self.replicas = summary["replicas"]
        self.results = dict(summary["results"])
        self.analyses = {name: dict(outputs) for name, outputs in summary["analyses"].items()}
        self.blocks = {
            name: {"activations": b["activations"], "z": np.array(b["z"], dtype=float),
                   "x": np.array(b["x"], dtype=float)}
            for name, b in summary["blocks"].items()
        }
        self.probes = probes
        self.probe_files = list(summary["probes"])
        self.pictures = list(summary["pictures"])
        self.warnings = list(summary["warnings"])

    def __getitem__(self, name):
        return self.results[name]

    def __repr__(self):
        return f"RunResult(results={self.results!r}, final_time={self.final_time!r})"


class SweepTable(dict):
    """A sweep's table: {swept variable: values, [replicas,] each result,
    activations}, every column a NumPy array, rows in the order of the
    values; errors lists the message of each row ('' for a run that
    completed)."""

    def __init__(self, columns, errors):
        super().__init__(columns)
        self.errors = errors

    def to_pandas(self):
        """The table as a pandas DataFrame (needs pandas)."""
        import pandas

        return pandas.DataFrame(dict(self))


class Diagram:
    """A diagram: Diagram(path) reads a file; Diagram() starts an empty one
    to build with context(), block(), host(), link(), event_link(),
    result() and report().  check(), run() and sweep() go through the
    simulator; malformed diagrams raise DiagramError, runs stopped by a
    block error raise RunError, both with the simulator's message."""

    def __init__(self, source=None, *, final_time=None, seed=None, name="diagram"):
        if source is None:
            self.json = {"context": {}, "simulation": {}, "blocks": [], "links": [], "event_links": []}
            self.name = name
        elif isinstance(source, dict):
            self.json = copy.deepcopy(source)
            self.name = name
        else:
            path = os.fspath(source)
            with open(path) as f:
                text = f.read()
            try:
                self.json = json.loads(text)
            except json.JSONDecodeError:
                _vexil._check(text, path, [], [])  # the simulator's message for bad JSON
                raise
            self.name = path
        sim = self.json.setdefault("simulation", {})
        if final_time is not None:
            sim["final_time"] = final_time
        if seed is not None:
            sim["seed"] = seed

    # Building ----------------------------------------------------------
    def context(self, **values):
        """Adds context variables in order (numbers or expressions)."""
        self.json.setdefault("context", {}).update(values)
        return self

    def simulation(self, **settings):
        """final_time, seed, solver, max_same_time_activations."""
        self.json.setdefault("simulation", {}).update(settings)
        return self

    def block(self, name, block, **params):
        """A block of the library by its catalogue name, with named
        parameters (vexil-sim describe BLOCK lists them)."""
        entry = {"name": name, "block": block}
        if params:
            entry["params"] = params
        self.json.setdefault("blocks", []).append(entry)
        return self

    def function(self, name, function, **fields):
        """A block of the library with raw arrays (rpar, ipar, z, x, in, out, ...)."""
        self.json.setdefault("blocks", []).append({"name": name, "function": function, **fields})
        return self

    def host(self, name, kind, **fields):
        """A host block (clock, constant, gain, sum, product, delay, probe,
        saturation, rounding, step, ramp) with its fields."""
        self.json.setdefault("blocks", []).append({"name": name, "host": kind, **fields})
        return self

    def link(self, source, target):
        """From an output to an input: 'blk:1' or ('blk', 1)."""
        self.json.setdefault("links", []).append({"from": _port(source, "source"), "to": _port(target, "target")})
        return self

    def event_link(self, source, target):
        self.json.setdefault("event_links", []).append(
            {"from": _port(source, "source"), "to": _port(target, "target")})
        return self

    def result(self, name, expression):
        """A named expression evaluated after the run (BLOCK.z[K], ...)."""
        self.json.setdefault("results", {})[name] = expression
        return self

    def rate(self, name, errors, trials):
        """Declares the result name a rate of errors over trials (two other
        results): runs give its exact confidence interval beside it."""
        self.json.setdefault("rates", {})[name] = {"errors": errors, "trials": trials}
        return self

    def report(self, *blocks):
        self.json.setdefault("report", []).extend(blocks)
        return self

    def text(self):
        return json.dumps(self.json, indent=2)

    def save(self, path):
        """Writes the diagram as a file vexil-sim reads; whole or not at all."""
        directory = os.path.dirname(os.path.abspath(path))
        fd, temporary = tempfile.mkstemp(dir=directory, suffix=".tmp")
        try:
            with os.fdopen(fd, "w") as f:
                f.write(self.text())
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise

    # Running -----------------------------------------------------------
    def check(self, settings=None, libraries=()):
        """Checks the diagram; returns the blocks in the order of their
        output jobs."""
        return _vexil._check(self.text(), self.name, _settings(settings), list(libraries))

    def run(self, settings=None, *, replicas=None, until=None, threads=0, out=None, report=(), confidence=0.95,
            libraries=()):
        """Runs the diagram once (or replicas of it, combined; until is a
        stopping rule on the results).  The rates the diagram declares get
        their exact intervals at the confidence, as results NAME_low and
        NAME_high.  Probes' files go to out, or to a
        temporary folder when out is None; their data are in the result's
        probes either way.  Scope pictures are drawn only into out."""
        replicas = _check_replicas(replicas, until, threads)
        with _output_folder(out) as folder:
            summary = _vexil._run(self.text(), self.name, _settings(settings), list(report), folder,
                                  out is not None, replicas, until or "", threads, confidence, list(libraries))
            probes = {os.path.splitext(os.path.basename(p))[0]: _read_probe(p) for p in summary["probes"]}
        if out is None:
            summary["pictures"] = []  # drawn into the temporary folder, gone with it
        result = RunResult(summary, probes)
        if not result.ok:
            error = RunError(result.error)
            error.result = result
            raise error
        return result

    def sweep(self, var, values, settings=None, *, replicas=None, until=None, stop_sweep=None, threads=0, out=None,
              confidence=0.95, libraries=()):
        """Runs the diagram for each value of the context variable var
        (a list, an array, or vexil-sim's 'A:STEP:B'), on threads parallel
        runs (0: one per processor); returns a SweepTable.  stop_sweep is a
        rule on a point's results: the first point, in order, at which it
        holds is the last one run."""
        replicas = _check_replicas(replicas, until, threads)
        if isinstance(values, str):
            values = _vexil._parse_values(values)
        values = [float(v) for v in np.asarray(values, dtype=float).ravel()]
        if not values:
            raise ValueError("values: expected at least one value")
        with _output_folder(out) as folder:
            rows = _vexil._sweep(self.text(), self.name, _settings(settings), var, values, folder,
                                 out is not None, replicas, until or "", stop_sweep or "", threads, confidence,
                                 list(libraries))
        names = []
        for row in rows:
            for name in row["results"]:
                if name not in names:
                    names.append(name)
        columns = {var: np.array([r["value"] for r in rows], dtype=float)}
        if replicas > 1 or until:
            columns["replicas"] = np.array([r["replicas"] for r in rows], dtype=np.int64)
        for name in names:
            columns[name] = np.array([r["results"].get(name, np.nan) if r["ok"] else np.nan for r in rows],
                                     dtype=float)
        columns["activations"] = np.array([r["activations"] for r in rows], dtype=np.int64)
        return SweepTable(columns, [r["error"] for r in rows])


RunError = _vexil.RunError


# As vexil-sim: a stopping rule without a number of replicas takes at most
# this many.
_MOST_REPLICAS = 1000


def _check_replicas(replicas, until, threads):
    """The replicas a point takes at most."""
    if replicas is None:
        return 1 if until is None else _MOST_REPLICAS
    if int(replicas) < 1:
        raise ValueError(f"replicas: expected at least 1, got {replicas!r}")
    if int(threads) < 0:
        raise ValueError(f"threads: expected 0 (one per processor) or more, got {threads!r}")
    if until is not None and not isinstance(until, str):
        raise ValueError("until: expected an expression of the results, such as 'errors >= 200'")
    return int(replicas)


class _output_folder:
    """The folder given, or a temporary one removed afterwards."""

    def __init__(self, out):
        self.out = out
        self.temporary = None

    def __enter__(self):
        if self.out is not None:
            os.makedirs(self.out, exist_ok=True)
            return os.fspath(self.out)
        self.temporary = tempfile.TemporaryDirectory(prefix="vexil-")
        return self.temporary.name

    def __exit__(self, *exc):
        if self.temporary is not None:
            self.temporary.cleanup()
        return False
