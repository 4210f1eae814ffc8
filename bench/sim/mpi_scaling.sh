#!/usr/bin/env bash
# Scaling of the QPSK sweep with replicas: the same job on W threads of one
# process and on W MPI processes of one thread each, against one thread;
# efficiency = T(1) / (W * T(W)).  Usage (from the repository root, after a
# build with MPI):
#   bench/sim/mpi_scaling.sh [WORKERS] [FRAMES] [TRIES]
# WORKERS: a list such as "2 4 8 14" (default), FRAMES per replica (default
# 2000: an item of about 13 ms), TRIES: the best of so many runs is kept
# (default 3).  CPUS=0-13 pins every run to those processors (taskset).
#
# Launch cost is left out: each figure is the time inside the program,
# from after MPI's start (and the reading of the command line) to the last
# item's outcome on rank 0, as --progress json reports it ("elapsed_s" of
# the last item); the launcher, MPI's start and end are not in it.  The
# last column shows what they cost (wall time less that).  The CPU columns
# show the work a run adds: on a machine that others use, efficiency falls
# with the cores they take, CPU time does not.
#
# Across machines, give mpirun a hostfile (one line per host: "NAME
# slots=CORES") and the same command runs there, with the program and the
# libraries at the same path on every host:
#   mpirun --hostfile hosts -n 64 build/bin/vexil-sim sweep ...
set -euo pipefail
cd "$(dirname "$0")/../.."
workers="${1:-2 4 8 14}"
frames="${2:-2000}"
tries="${3:-3}"
sim="$PWD/build/bin/vexil-sim"
diagram="$PWD/examples/qpsk_ber.json"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl=self,vader OMPI_MCA_rmaps_base_oversubscribe=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

most=0
for w in $workers; do [ "$w" -gt "$most" ] && most=$w; done
points=11 replicas=$((2 * most)) symbols_per_frame=1024
job=(sweep "$diagram" --var EbN0dB --values 0:1:10 --set "frames=$frames" --replicas "$replicas" --csv job.csv
     --progress json)

# The best of $tries runs of the command: "INSIDE WALL CPU" in seconds
# (CPU: user and system time of every process of the run).
best() {
  local least="" wall="" cpu=""
  for _ in $(seq "$tries"); do
    local start end inside
    start=$(date +%s.%N)
    /usr/bin/time -o cpu.txt -f "%U %S" "${pin[@]}" "$@" > /dev/null 2> progress.txt
    end=$(date +%s.%N)
    inside=$(sed -n 's/.*"elapsed_s":\([0-9.e+-]*\).*/\1/p' progress.txt | sort -g | tail -1)
    [ -n "$inside" ] || { echo "no progress from: $*" >&2; cat progress.txt >&2; exit 1; }
    if [ -z "$least" ] || awk -v t="$inside" -v l="$least" 'BEGIN { exit !(t < l) }'; then
      least=$inside
      wall=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
      cpu=$(awk '{ print $1 + $2 }' cpu.txt)
    fi
  done
  echo "$least $wall $cpu"
}
on_threads() { best "$sim" "${job[@]}" --threads "$w"; }
on_ranks() { best mpirun --bind-to none -n "$w" "$sim" "${job[@]}" --threads 1; }
# CPU seconds of a run of the same shape that does nothing (one frame a
# replica): the launch's and MPI's start, taken out of the CPU column.
idle_cpu() {
  /usr/bin/time -o cpu.txt -f "%U %S" "${pin[@]}" "$@" --set frames=1 > /dev/null 2>&1
  awk '{ print $1 + $2 }' cpu.txt
}
idle_threads() { idle_cpu "$sim" "${job[@]}" --threads "$w"; }
idle_ranks() { idle_cpu mpirun --bind-to none -n "$w" "$sim" "${job[@]}" --threads 1; }
efficiency() { awk -v one="$one" -v w="$1" -v t="$2" 'BEGIN { printf "%.2f", one / (w * t) }'; }

printf 'machine: %s, %s processors; load (1 min) before: %s\n' "$(lscpu | sed -n 's/^Model name: *//p')" \
  "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)"
printf 'job: %d points x %d replicas of %d frames of %d symbols (%s items); best of %s runs%s\n' \
  "$points" "$replicas" "$frames" "$symbols_per_frame" "$((points * replicas))" "$tries" \
  "${CPUS:+, pinned to $CPUS}"
w=1
read -r one _ one_cpu <<< "$(on_threads)"
one_cpu=$(awk -v a="$one_cpu" -v b="$(idle_threads)" 'BEGIN { print a - b }')
ratio() { awk -v a="$1" -v idle="$2" -v b="$one_cpu" 'BEGIN { printf "%.2f", (a - idle) / b }'; }
printf '%8s %10s %6s %6s %12s %6s %6s %8s\n' workers "threads s" eff cpu "processes s" eff cpu "launch s"
printf '%8d %10.3f %6s %6s %12s %6s %6s %8s\n' 1 "$one" 1.00 1.00 - - - -
for w in $workers; do
  read -r threads _ threads_cpu <<< "$(on_threads)"
  read -r ranks wall ranks_cpu <<< "$(on_ranks)"
  printf '%8d %10.3f %6s %6s %12.3f %6s %6s %8.3f\n' "$w" "$threads" "$(efficiency "$w" "$threads")" \
    "$(ratio "$threads_cpu" "$(idle_threads)")" "$ranks" "$(efficiency "$w" "$ranks")" \
    "$(ratio "$ranks_cpu" "$(idle_ranks)")" \
    "$(awk -v a="$wall" -v b="$ranks" 'BEGIN { print a - b }')"
done
printf 'eff: T(1) / (W T(W)); cpu: CPU time of the run over that of one thread, both less that of\n'
printf '     a run of the same shape of one frame a replica (launch, MPI start and end, set-up)\n'
printf 'load (1 min) after: %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
