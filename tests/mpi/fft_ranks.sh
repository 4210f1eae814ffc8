#!/usr/bin/env bash
# fft_ranks.sh MPIRUN VEXIL_SIM SOURCE_DIR WORK_DIR
# The host's FFT plans come from the wisdom every process imports, never
# from a timing of its own: a sweep of transforms spread over ranks gives
# the single process's table to the last bit.
set -euo pipefail
mpirun="$1" sim="$2" src="$3" work="$4"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl=self,vader OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_hwloc_base_binding_policy=none
fail() { echo "FAILED: $*"; exit 1; }
sweep=(sweep "$src/tests/mpi/fft_ranks.json" --var A --values 1:1:6)

echo "transforms swept on 1, 2 and 3 ranks give the single process's table"
"$sim" "${sweep[@]}" --csv single.csv > /dev/null
for p in 1 2 3; do
  "$mpirun" --oversubscribe -n "$p" "$sim" "${sweep[@]}" --chunk 1 --csv "ranks$p.csv" > /dev/null 2> "ranks$p.err"
  cmp -s single.csv "ranks$p.csv" || fail "table of $p ranks differs"
  [ ! -s "ranks$p.err" ] || fail "ranks of $p said: $(cat "ranks$p.err")"
done

echo "the bins tell plans apart: FFTW's estimate gives another table"
VEXIL_FFT_WISDOM= "$sim" "${sweep[@]}" --csv estimated.csv > /dev/null
! cmp -s single.csv estimated.csv || fail "the estimate's table is the wisdom's: the check cannot see a rank's plan"
echo "all passed"
