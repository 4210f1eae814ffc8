#!/usr/bin/env bash
# The QPSK link of examples/qpsk_ber.json through vexil-sim against the same
# link as a GNU Radio flowgraph (bench/sim/gnuradio_qpsk_link.py), for the
# same symbols: both pinned to one core, then each with its own threading
# (vexil-sim runs replicas on every CPU, GNU Radio a thread per block).
# Prints nanoseconds per symbol and the ratios.  Usage, from anywhere, after
# a build:
#   bench/sim/qpsk_link_vs_gnuradio.sh [FRAMES] [SIM]
# FRAMES of 1024 symbols (default 50000, 51.2M symbols); SIM defaults to
# build/bin/vexil-sim.  Environment: CORE (the core to pin to, default the
# last one this shell may use), THREADS (default: every CPU), REPLICAS
# (default: the first divisor of FRAMES from four per thread up), RUNS (the
# most runs of one figure, default 9), PYTHON (default /usr/bin/python3,
# the interpreter Debian's gnuradio is built for).
#
# Each figure is the median of the three fastest runs once those agree
# within 10 %: the machine may be shared, and a busy moment only ever makes
# a run slower.  vexil-sim is timed as a whole process; GNU Radio by its
# flowgraph's run alone (the interpreter's start and imports left out),
# which favours GNU Radio.  Without GNU Radio, its half is skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
frames="${1:-50000}"
sim="${2:-$root/build/bin/vexil-sim}"
diagram="$root/examples/qpsk_ber.json"
peer="$root/bench/sim/gnuradio_qpsk_link.py"
python="${PYTHON:-/usr/bin/python3}"
runs="${RUNS:-9}"
threads="${THREADS:-$(nproc)}"
core="${CORE:-$(taskset -cp $$ | sed 's/.*: *//; s/.*[,-]//')}"
per_frame=1024
symbols=$((frames * per_frame))

if [[ ! -x "$sim" ]]; then
  echo "no simulator at $sim (build first, or give its path)" >&2
  exit 2
fi
if [[ -z "${REPLICAS:-}" ]]; then
  REPLICAS=$((4 * threads))
  while ((frames % REPLICAS != 0)); do REPLICAS=$((REPLICAS + 1)); done
fi
replicas="$REPLICAS"
if ((frames % replicas != 0)); then
  echo "REPLICAS=$replicas does not divide FRAMES=$frames" >&2
  exit 2
fi

have_gnuradio=1
if ! "$python" -c 'import gnuradio.gr' 2> /dev/null; then
  have_gnuradio=0
  echo "GNU Radio not found for $python: its half is skipped (apt-get install gnuradio)" >&2
fi

out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }

# One run's seconds of vexil-sim: PIN ("" or a core), then its arguments.
sim_seconds() {
  local pin="$1" start end
  shift
  start=$(now)
  if [[ -n "$pin" ]]; then taskset -c "$pin" "$sim" run "$diagram" "$@" > "$out_dir/vexil"
  else "$sim" run "$diagram" "$@" > "$out_dir/vexil"; fi
  end=$(now)
  elapsed "$start" "$end"
}

# One run's seconds of the GNU Radio flowgraph, as it reports them.
peer_seconds() {
  local pin="$1" out
  if [[ -n "$pin" ]]; then out=$(taskset -c "$pin" "$python" "$peer" --symbols "$symbols" --frame "$per_frame")
  else out=$("$python" "$peer" --symbols "$symbols" --frame "$per_frame"); fi
  printf '%s\n' "$out" > "$out_dir/gnuradio"
  sed -n 's/^seconds = //p' <<< "$out"
}

# The bit-error rate of the last run of one side, to show both run the link.
ber_of() { sed -n "s/^ *${2:-ber} = //p" "$out_dir/$1" 2> /dev/null | tail -1; }

# Repeats a timing command until its three fastest runs agree within 10 %
# (at least three runs, at most RUNS); prints "median spread agreed".
settled() {
  local times=() t
  for ((k = 0; k < runs; ++k)); do
    t=$("$@")
    times+=("$t")
    if ((${#times[@]} >= 3)); then
      if printf '%s\n' "${times[@]}" | sort -g | head -3 |
          awk 'NR == 1 { a = $1 } NR == 3 { exit !(($1 - a) / a <= 0.10) }'; then
        break
      fi
    fi
  done
  printf '%s\n' "${times[@]}" | sort -g | head -3 |
    awk -v n="${#times[@]}" 'NR == 1 { a = $1 } NR == 2 { m = $1 } NR == 3 { s = ($1 - a) / a }
         END { printf "%s %.3f %s\n", m, s, (s <= 0.10 ? "yes" : "no") }'
}

ns() { awk -v t="$1" -v n="$symbols" 'BEGIN { printf "%.2f", t * 1e9 / n }'; }

row() {  # label, "median spread agreed" of vexil, of GNU Radio (or empty)
  local label="$1" v=($2) g=(${3:-})
  local note=""
  [[ "${v[2]}" == yes ]] || note=" (vexil runs did not agree within 10 %)"
  if ((${#g[@]} == 0)); then
    printf '%-34s %10s %10s %8s%s\n' "$label" "$(ns "${v[0]}")" "-" "-" "$note"
    return
  fi
  [[ "${g[2]}" == yes ]] || note="$note (GNU Radio runs did not agree within 10 %)"
  printf '%-34s %10s %10s %7sx%s\n' "$label" "$(ns "${v[0]}")" "$(ns "${g[0]}")" \
    "$(awk -v a="${v[0]}" -v b="${g[0]}" 'BEGIN { printf "%.2f", b / a }')" "$note"
}

echo "QPSK link, $symbols symbols ($frames frames of $per_frame), Eb/N0 = 4 dB"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
pinned_v=$(settled sim_seconds "$core" --set "frames=$frames")
ber_v=$(ber_of vexil) theory=$(ber_of vexil theory)
threaded_v=$(settled sim_seconds "" --set "frames=$((frames / replicas))" \
  --replicas "$replicas" --threads "$threads")
pinned_g="" threaded_g=""
if ((have_gnuradio)); then
  pinned_g=$(settled peer_seconds "$core")
  ber_g=$(ber_of gnuradio)
  threaded_g=$(settled peer_seconds "")
fi
echo
printf '%-34s %10s %10s %8s\n' "ns per symbol" "vexil" "GNU Radio" "ratio"
row "one core (taskset -c $core)" "$pinned_v" "$pinned_g"
row "threads ($replicas replicas on $threads)" "$threaded_v" "$threaded_g"
echo "ratio: GNU Radio's time over vexil's; spread of the three fastest runs:" \
  "vexil $(cut -d' ' -f2 <<< "$pinned_v")/$(cut -d' ' -f2 <<< "$threaded_v")${pinned_g:+, GNU Radio $(cut -d' ' -f2 <<< "$pinned_g")/$(cut -d' ' -f2 <<< "$threaded_g")}"
echo "bit-error rate at one core: vexil $ber_v${pinned_g:+, GNU Radio $ber_g}, theory $theory"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
