"""Diagrams from Python against vexil-sim: the same diagram and seed give
the same numbers; a diagram built in Python runs as its file does; the
simulator's refusals arrive as exceptions with its message."""
import json
import os
import subprocess

import numpy as np
import pytest

import vexil


@pytest.fixture(scope="module")
def qpsk(source_dir):
    return os.path.join(source_dir, "examples", "qpsk_ber.json")


def cli(vexil_sim, *arguments, cwd=None):
    done = subprocess.run([vexil_sim, *arguments], capture_output=True, text=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def cli_json(vexil_sim, *arguments, cwd=None):
    status, out, err = cli(vexil_sim, *arguments, "--json", cwd=cwd)
    assert status == 0, err
    return json.loads(out)


def qpsk_built_in_python():
    """examples/qpsk_ber.json, block by block."""
    d = vexil.Diagram(final_time="frames", seed=1)
    d.context(EbN0dB=4, N=1024, frames=10000, EbN0="10^(EbN0dB/10)", sigma="sqrt(1/(4*EbN0))",
              p="0.5*erfc(sqrt(EbN0))")
    d.host("clk", "clock", period=1)
    d.block("src", "genint", n="N", bits=2, format=1)
    d.block("mod", "modpsk", n="N", phases=4)
    d.block("chan", "awgn", n="N", deviation="sigma", mean=0)
    d.block("dem", "demodpsk", n="N", phases=4)
    d.block("ber", "teb2", n="N", bits=2, delay=0)
    for a, b in [("src:1", "mod:1"), ("mod:1", "chan:1"), ("mod:2", "chan:2"), ("chan:1", "dem:1"),
                 ("chan:2", "dem:2"), ("src:1", "ber:1"), (("dem", 1), ("ber", 2))]:
        d.link(a, b)
    d.event_link("clk:1", "src:1").event_link("clk:1", "ber:1")
    d.report("ber")
    for name, expression in [("bits", "2*N*ber.z[1]"), ("errors", "ber.z[0]"), ("ber", "errors/bits"),
                             ("theory", "(3*p - 2*p^2)/2"), ("ratio", "ber/theory"),
                             ("ratio_sd", "1.29/sqrt(theory*bits)")]:
        d.result(name, expression)
    d.rate("ber", errors="errors", trials="bits")
    return d


def test_a_run_gives_the_programs_numbers(vexil_sim, qpsk):
    expected = cli_json(vexil_sim, "run", qpsk, "--set", "frames=20", "--set", "EbN0dB=3")
    for diagram in (vexil.Diagram(qpsk), qpsk_built_in_python()):
        r = diagram.run({"frames": 20, "EbN0dB": 3})
        assert r.results == expected["results"]
        assert (r.activations, r.events, r.block_calls) == (
            expected["activations"], expected["events"], expected["block_calls"])
        assert np.array_equal(r.blocks["ber"]["z"], expected["blocks"]["ber"]["z"])


def test_replicas_and_stopping_rules_give_the_programs_numbers(vexil_sim, qpsk, tmp_path):
    expected = cli_json(vexil_sim, "run", qpsk, "--set", "frames=3", "--replicas", "4")
    r = vexil.Diagram(qpsk).run({"frames": 3}, replicas=4, threads=2)
    assert r.results == expected["results"] and r.replicas == 4 == expected["replicas"]

    status, out, err = cli(vexil_sim, "sweep", qpsk, "--var", "EbN0dB", "--values", "6:2:8", "--set", "frames=2",
                           "--until", "errors >= 40", "--json", "--out", str(tmp_path))
    assert status == 0, err
    rows = json.loads(out)
    table = vexil.Diagram(qpsk).sweep("EbN0dB", "6:2:8", {"frames": 2}, until="errors >= 40")
    assert list(table["EbN0dB"]) == [6.0, 8.0]
    assert list(table["replicas"]) == [row.get("replicas", 1) for row in rows]
    for name in ("errors", "bits", "ber", "theory"):
        assert list(table[name]) == [row["results"][name] for row in rows]


def test_sweep_table_matches_the_programs_csv(vexil_sim, qpsk, tmp_path):
    status, _, err = cli(vexil_sim, "sweep", qpsk, "--var", "EbN0dB", "--values", "0,4,8", "--set", "frames=3",
                         "--csv", str(tmp_path / "t.csv"))
    assert status == 0, err
    with open(tmp_path / "t.csv") as f:
        header = f.readline().strip().split(",")
    csv = np.genfromtxt(tmp_path / "t.csv", delimiter=",", skip_header=1)
    table = vexil.Diagram(qpsk).sweep("EbN0dB", np.array([0, 4, 8]), {"frames": 3}, threads=3)
    assert list(table) == header[:-1]  # every column but the errors, which are in table.errors
    for k, name in enumerate(header[:-1]):
        assert np.array_equal(table[name], csv[:, k]), name
    assert table.errors == ["", "", ""]


def test_probes_come_back_as_arrays(vexil_sim, tmp_path):
    d = vexil.Diagram(final_time=4)
    d.host("clk", "clock", period=0.5)
    d.host("r", "ramp", slope=2, start=1)
    d.host("trace", "probe", file="ramp.csv", event_inputs=1)
    d.link("r:1", "trace:1").event_link("clk:1", "trace:1")
    r = d.run()
    path = tmp_path / "ramp.json"
    d.save(path)
    status, _, err = cli(vexil_sim, "run", str(path), "--out", str(tmp_path))
    assert status == 0, err
    written = np.loadtxt(tmp_path / "ramp.csv", delimiter=",", skiprows=1)
    columns = list(r.probes["ramp"])
    assert columns[0] == "time" and len(columns) == 2
    assert np.array_equal(np.column_stack([r.probes["ramp"][c] for c in columns]), written)
    assert np.array_equal(r.probes["ramp"][columns[1]], 2 * np.maximum(0, r.probes["ramp"]["time"] - 1))


def test_check_gives_the_order_of_the_output_jobs(vexil_sim, qpsk):
    status, out, _ = cli(vexil_sim, "check", qpsk)
    assert status == 0
    assert out.split("order:")[1].split() == vexil.Diagram(qpsk).check()


@pytest.mark.parametrize("change, call", [
    (lambda j: j["blocks"].append({"name": "x", "block": "modpks"}), "run"),
    (lambda j: j["blocks"][2]["params"].update(phases=0), "run"),
    (lambda j: j["links"].pop(), "check"),
    (lambda j: None, "sweep_unknown_variable"),
])
def test_refusals_carry_the_programs_message(vexil_sim, qpsk, tmp_path, change, call):
    d = vexil.Diagram(qpsk)
    change(d.json)
    path = tmp_path / "bad.json"
    d.save(path)
    d = vexil.Diagram(path)
    if call == "sweep_unknown_variable":
        status, _, err = cli(vexil_sim, "sweep", str(path), "--var", "EbNo", "--values", "1,2")
        with pytest.raises(vexil.DiagramError) as raised:
            d.sweep("EbNo", [1, 2])
    else:
        status, _, err = cli(vexil_sim, call, str(path), "--set", "frames=1")
        with pytest.raises(vexil.DiagramError) as raised:
            getattr(d, call)({"frames": 1})
    assert status == 2
    assert err.strip() == "vexil-sim: " + str(raised.value)
    assert isinstance(raised.value, ValueError)


def test_a_block_error_stops_the_run_with_the_simulators_message(vexil_sim, fake_blocks, tmp_path):
    # the tests' block that reports an exhausted allocator from t = 1 on
    d = vexil.Diagram(final_time=5)
    d.host("clk", "clock", period=1)
    d.function("f", "fake_fail", form="record", rpar=[1], ipar=[0, -16], event_inputs=1)
    d.event_link("clk:1", "f:1")
    path = tmp_path / "failing.json"
    d.save(path)
    status, _, err = cli(vexil_sim, "run", str(path), "--library", fake_blocks)
    with pytest.raises(vexil.RunError) as raised:
        vexil.Diagram(path).run(libraries=[fake_blocks])
    assert status == 1
    assert "reported error -16" in str(raised.value)
    assert "vexil-sim: " + str(raised.value) in err
    assert not raised.value.result.ok and raised.value.result.final_time == 1.0


def test_bad_python_arguments():
    d = vexil.Diagram()
    with pytest.raises(ValueError, match="^replicas: "):
        d.run(replicas=0)
    with pytest.raises(ValueError, match="^source: "):
        d.link(3, "a:1")
    with pytest.raises(vexil.DiagramError, match="STEP"):
        d.sweep("x", "1:0:3")


def test_a_file_that_is_not_json_gets_the_programs_message(vexil_sim, tmp_path):
    path = tmp_path / "broken.json"
    path.write_text('{"context": {"a": 1,}}')
    status, _, err = cli(vexil_sim, "check", str(path))
    with pytest.raises(vexil.DiagramError) as raised:
        vexil.Diagram(path)
    assert status == 2 and err.strip() == "vexil-sim: " + str(raised.value)


def test_sweep_table_to_pandas(qpsk):
    pandas = pytest.importorskip("pandas")
    table = vexil.Diagram(qpsk).sweep("EbN0dB", [2, 4], {"frames": 1})
    frame = table.to_pandas()
    assert isinstance(frame, pandas.DataFrame) and list(frame.columns) == list(table)


def test_a_folder_another_run_holds_is_refused(qpsk, tmp_path):
    import fcntl

    with open(tmp_path / ".vexil-sim.lock", "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with pytest.raises(RuntimeError, match="in use by another run"):
            vexil.Diagram(qpsk).run({"frames": 1}, out=tmp_path)
    assert vexil.Diagram(qpsk).run({"frames": 1}, out=tmp_path).ok  # free again


def test_the_palette_described_as_the_program_describes_it(vexil_sim):
    for arguments, text in [(["describe", "modpsk"], vexil.describe("modpsk")),
                            (["blocks", "pll"], vexil.blocks("pll")), (["blocks"], vexil.blocks())]:
        status, out, _ = cli(vexil_sim, *arguments)
        assert status == 0 and out == text
    status, _, err = cli(vexil_sim, "describe", "modpks")
    with pytest.raises(ValueError) as raised:
        vexil.describe("modpks")
    assert status == 2 and err.strip() == "vexil-sim: " + str(raised.value)


def test_the_diagrams_analyses_give_the_programs_numbers(vexil_sim, source_dir, tmp_path):
    path = os.path.join(source_dir, "examples", "rrc_link.json")
    if not os.path.exists(path):
        pytest.skip("no diagram with analyses")
    expected = cli_json(vexil_sim, "run", path, "--set", "frames=32", "--out", str(tmp_path / "cli"))
    r = vexil.Diagram(path).run({"frames": 32}, out=tmp_path / "py")
    assert r.analyses == expected["analyses"] and r.results == expected["results"]
    assert [os.path.basename(p) for p in r.pictures] == [os.path.basename(p) for p in expected["pictures"]]
    assert vexil.Diagram(path).run({"frames": 32}).pictures == []
