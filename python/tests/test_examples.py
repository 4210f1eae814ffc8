"""The Python examples run, on short records, and draw their pictures."""
import os
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


@pytest.mark.parametrize("script, arguments, pictures", [
    ("qpsk_ber.py", ["--symbols", "65536"], ["qpsk_ber.png"]),
    ("shaped_link.py", ["--symbols", "4000"], ["shaped_eye.png", "shaped_psd.png"]),
    ("fractional_n.py", ["--samples", "32768"], ["fractional_n_phase_noise.png", "fractional_n_synthesizer.png"]),
])
def test_example_runs(tmp_path, script, arguments, pictures):
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, script), *arguments, "--out", str(tmp_path)],
                          capture_output=True, text=True, env={**os.environ, "MPLBACKEND": "Agg"})
    assert done.returncode == 0, done.stderr
    for picture in pictures:
        assert (tmp_path / picture).stat().st_size > 0
