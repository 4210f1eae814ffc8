#!/usr/bin/env bash
# Start-up of vexil-sim, one process per run, timed from outside by
# hyperfine (Debian's package), pinned to one processor:
#   bench/sim/startup.sh [CPU] [RUNS] [OTHER_VEXIL_SIM]
# (from the repository root, after a build into build/; OTHER_VEXIL_SIM,
# another build's program, runs the same diagrams in the same run, for a
# before and after).  Side by side:
# starting a process at all (/bin/true), the program alone (--help: its
# libraries loaded, nothing read), checking a three-block diagram (reading
# it, its block found in the catalogue, libvexil_c loaded), running it for
# five steps, the QPSK link of the examples run for one frame, and the
# three-block run through the Python module, what a user of Python would
# start instead (when Debian's python3 has NumPy and the module is built).
set -euo pipefail
cd "$(dirname "$0")/../.."
cpu="${1:-2}"
runs="${2:-300}"
other="${3:-}"
sim=build/bin/vexil-sim
small=bench/sim/startup_small.json
command -v hyperfine > /dev/null || { echo "startup.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 2; }
[ -x "$sim" ] || { echo "startup.sh: build first (scripts/build)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The host imports its FFT wisdom when it is loaded: the two runs through
# env, with the host's file and with none (VEXIL_FFT_WISDOM empty), show
# what that import costs every run.
commands=(/bin/true "$sim --help" "$sim check $small" "$sim run $small"
          "$sim run examples/qpsk_ber.json --set frames=1"
          "env $sim run $small" "env VEXIL_FFT_WISDOM= $sim run $small")
if [ -n "$other" ]; then
  commands+=("$other --help" "$other run $small" "$other run examples/qpsk_ber.json --set frames=1")
fi
if [ -d build/python/vexil ] && /usr/bin/python3 -c "import numpy" 2> /dev/null; then
  commands+=("env PYTHONPATH=build/python /usr/bin/python3 -c \"import vexil; vexil.Diagram('$small').run()\"")
fi
# The runs are made in rounds, every command in each, so that a busy spell
# of a shared machine falls on all of them rather than on one.
rounds=5
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  taskset -c "$cpu" hyperfine -N --warmup 10 --runs $(( (runs + rounds - 1) / rounds )) \
    --export-json "$out/round$round.json" "${commands[@]}" > /dev/null 2> "$out/hyperfine.log" ||
    { cat "$out/hyperfine.log" >&2; exit 1; }
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$out"/round*.json <<'PY'
import json, statistics, sys
times, user, system = {}, {}, {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
        user.setdefault(r["command"], []).append(r["user"])
        system.setdefault(r["command"], []).append(r["system"])
print(f"{'command':<72} {'median ms':>9} {'mean':>6} {'min':>6} {'user':>6} {'system':>6}")
for command, t in times.items():
    print(f"{command[:72]:<72} {1e3 * statistics.median(t):9.2f} {1e3 * statistics.mean(t):6.2f} "
          f"{1e3 * min(t):6.2f} {1e3 * statistics.mean(user[command]):6.2f} "
          f"{1e3 * statistics.mean(system[command]):6.2f}")
PY
echo "on $(lscpu | sed -n 's/^Model name: *//p'), processor $cpu; build: $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/CMakeCache.txt)"
