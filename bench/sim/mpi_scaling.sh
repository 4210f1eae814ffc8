#!/usr/bin/env bash
# The QPSK sweep spread over P MPI processes against one process: symbols per
# second and the speed-up.  Usage (from the repository root, after a build
# with MPI):
#   bench/sim/mpi_scaling.sh [P] [FRAMES]
# P defaults to the number of processors.  Across machines, give mpirun a
# hostfile (one line per host: "NAME slots=CORES") and the same command runs
# there, with the program and the libraries at the same path on every host:
#   mpirun --hostfile hosts -n 64 build/bin/vexil-sim sweep ...
set -euo pipefail
cd "$(dirname "$0")/../.."
ranks="${1:-$(nproc)}"
frames="${2:-400}"
sim=build/bin/vexil-sim
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl=self,vader OMPI_MCA_rmaps_base_oversubscribe=1
points=11 replicas=$((2 * ranks)) symbols_per_frame=1024
job=(sweep examples/qpsk_ber.json --var EbN0dB --values 0:1:10 --set "frames=$frames"
     --replicas "$replicas" --csv /tmp/vexil_mpi_scaling.csv)
symbols=$((points * replicas * frames * symbols_per_frame))

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

one=$(seconds "$sim" "${job[@]}" --threads 1)
many=$(seconds mpirun -n "$ranks" "$sim" "${job[@]}" --threads 1)
printf '%-24s %10s %16s\n' "run" "seconds" "symbols/s"
rate() { awk -v n="$symbols" -v t="$1" 'BEGIN { printf "%.3g", n / t }'; }
printf '%-24s %10.2f %16s\n' "1 process" "$one" "$(rate "$one")"
printf '%-24s %10.2f %16s\n' "$ranks processes (mpirun)" "$many" "$(rate "$many")"
printf 'speed-up: %s on %s\n' "$(awk -v a="$one" -v b="$many" 'BEGIN { printf "%.2f", a / b }')" \
  "$(lscpu | sed -n 's/^Model name: *//p')"
