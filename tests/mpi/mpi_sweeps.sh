#!/usr/bin/env bash
# mpi_sweeps.sh MPIRUN VEXIL_SIM FAKE_BLOCKS SOURCE_DIR WORK_DIR
set -euo pipefail
mpirun="$1" sim="$2" fake="$3" src="$4" work="$5"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
# CI runs as root; OpenMPI asks for these before it starts as root.  The
# ranks talk through shared memory on this machine only.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl=self,vader OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_hwloc_base_binding_policy=none
ranks() { "$mpirun" --oversubscribe -n "$1" "${@:2}"; }
fail() { echo "FAILED: $*"; exit 1; }

sweep=(sweep "$src/examples/qpsk_ber.json" --var EbN0dB --values 0:2:10 --set frames=200)

echo "a sweep gives the same table on 1, 2 and 4 ranks as in one process"
"$sim" "${sweep[@]}" --replicas 4 --csv single.csv > single.txt
for p in 1 2 4; do
  ranks "$p" "$sim" "${sweep[@]}" --replicas 4 --csv "ranks$p.csv" > "ranks$p.txt"
  cmp -s single.csv "ranks$p.csv" || fail "table of $p ranks differs"
  diff <(grep -v 'written to' single.txt) <(grep -v 'written to' "ranks$p.txt") || fail "printout of $p ranks"
done
echo "chunks sized from the items left, or of a fixed size, give the table of one item per request on 1 and 4 ranks"
for p in 1 4; do
  for chunk in 1 "" 5; do
    ranks "$p" "$sim" "${sweep[@]}" --replicas 4 ${chunk:+--chunk "$chunk"} --csv "chunk$p.csv" > /dev/null
    cmp -s single.csv "chunk$p.csv" || fail "table of $p ranks with chunks of '${chunk:-sized}' differs"
  done
done
echo "the same without replicas"
"$sim" "${sweep[@]}" --csv plain.csv > /dev/null
ranks 3 "$sim" "${sweep[@]}" --csv plain3.csv > /dev/null
cmp -s plain.csv plain3.csv || fail "plain sweep on 3 ranks differs"

echo "a stopping rule takes the same replicas on 1 and 4 ranks"
rule=(--replicas 40 --until "errors >= 300")
"$sim" "${sweep[@]}" "${rule[@]}" --threads 3 --csv until.csv > /dev/null
ranks 1 "$sim" "${sweep[@]}" "${rule[@]}" --csv until1.csv > /dev/null
ranks 4 "$sim" "${sweep[@]}" "${rule[@]}" --csv until4.csv > /dev/null
cmp -s until.csv until1.csv || fail "stopping rule on 1 rank"
cmp -s until.csv until4.csv || fail "stopping rule on 4 ranks"
ranks 4 "$sim" "${sweep[@]}" "${rule[@]}" --chunk 4 --csv until4chunks.csv > /dev/null
cmp -s until.csv until4chunks.csv || fail "stopping rule on 4 ranks taking 4 items a request"
grep -q '^10,' until.csv || fail "no row for the last point"

echo "a long sweep stopped by SIGTERM on rank 0 or on a worker resumes to the one process's files"
long=(sweep "$src/examples/qpsk_ber.json" --var EbN0dB --values 0:2:14 --set frames=400 --replicas 6
      --until "errors >= 2000" --stop-sweep "errors == 0" --plot p.svg)
journal=qpsk_ber_sweep_frames_400.journal
table=qpsk_ber_sweep_frames_400.csv
same_as_whole() {
  cmp -s "$table" ../whole/"$table" || fail "$1: the table differs"
  cmp -s p.svg ../whole/p.svg || fail "$1: the picture differs"
  cmp -s out.txt ../whole/out.txt || fail "$1: the printout differs"
}
# The process of the given rank among this job's.
rank_pid() {
  for p in $(pgrep -f -- "^$sim sweep"); do
    if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$1" &&
       [ "$(readlink "/proc/$p/cwd")" = "$PWD" ]; then echo "$p"; return; fi
  done
}
mkdir whole && (cd whole && "$sim" "${long[@]}" --threads 2 > out.txt)
for victim in 0 2; do
  rm -rf stopped && mkdir stopped && cd stopped
  ranks 3 "$sim" "${long[@]}" > out.txt 2> err.txt &
  job=$!
  # The rank's process first (looking for it takes a while), then the
  # moment: items done before the signal, the identity and plan lines besides.
  while kill -0 "$job" 2> /dev/null && [ ! -s "$journal" ]; do sleep 0.01; done
  pid=$(rank_pid "$victim")
  moment=$((RANDOM % 12 + 3))
  while kill -0 "$job" 2> /dev/null && [ "$(wc -l < "$journal")" -lt "$moment" ]; do sleep 0.005; done
  [ -n "$pid" ] && kill -TERM "$pid"
  set +e; wait "$job"; status=$?; set -e
  echo "  SIGTERM to rank $victim after $((moment - 2)) items: exit status $status"
  if [ "$status" -ne 0 ]; then
    [ "$status" -eq 3 ] || fail "rank $victim's SIGTERM: exit status $status, not 3: $(cat err.txt)"
    head -1 "$table" | grep -q '^# partial: ' || fail "rank $victim's SIGTERM: the table is not marked partial"
    ranks 3 "$sim" "${long[@]}" --resume > out.txt 2> err.txt || fail "the resume failed: $(cat err.txt)"
  fi
  same_as_whole "stopped on rank $victim, resumed"
  cd ..
done

echo "three shards, each a job of two ranks, merge into the one process's files"
mkdir shards && cd shards
for i in 1 2 3; do ranks 2 "$sim" "${long[@]}" --shard "$i/3" > "shard$i.txt" & done
wait
"$sim" merge qpsk_ber_sweep_frames_400.shard{1,2,3}of3.journal > out.txt || fail "the merge failed"
same_as_whole "three shards merged"
cd ..

echo "a block error in one work item stops the job and names it"
cat > failing.json <<'JSON'
{
  "context": { "T": 100 },
  "simulation": { "final_time": 5 },
  "blocks": [
    { "name": "clk", "host": "clock", "period": 1 },
    { "name": "f", "function": "fake_fail", "form": "record", "rpar": ["T"], "ipar": [0, -16], "event_inputs": 1 }
  ],
  "event_links": [ { "from": "clk:1", "to": "f:1" } ]
}
JSON
set +e
ranks 2 "$sim" sweep failing.json --var T --values 100,2,100 --replicas 3 --library "$fake" > failed.out 2> failed.err
status=$?
set -e
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q "point T=2, replica [0-2]: .*block 'f'" failed.err || fail "message: $(cat failed.err)"
[ ! -s failed.out ] || fail "a table was printed: $(cat failed.out)"

echo "a block error in a plain sweep gives the same table and exit status on 1 process and 3 ranks"
plain_fail=(sweep failing.json --var T --values 100,2,100 --library "$fake")
set +e
"$sim" "${plain_fail[@]}" --csv error1.csv > error1.out 2> error1.err; one=$?
ranks 3 "$sim" "${plain_fail[@]}" --csv error3.csv > error3.out 2> error3.err; three=$?
set -e
[ "$one" -eq 1 ] && [ "$three" -eq 1 ] || fail "exit statuses $one and $three, not 1 and 1"
cmp -s error1.csv error3.csv || fail "the tables differ: $(cat error1.csv) / $(cat error3.csv)"
diff <(grep -v 'written to' error1.out) <(grep -v 'written to' error3.out) || fail "the printouts differ"
grep -q "block 'f'" error3.err || fail "no message: $(cat error3.err)"

echo "ranks that read different diagrams under one name refuse the job"
mkdir -p first other
cp failing.json first/d.json
sed 's/"T": 100/"T": 99/' failing.json > other/d.json
set +e
"$mpirun" --oversubscribe -n 1 --wdir "$PWD/first" "$sim" sweep d.json --var T --values 100 --library "$fake" \
  --csv "$PWD/mixed.csv" : -n 2 --wdir "$PWD/other" "$sim" sweep d.json --var T --values 100 --library "$fake" \
  --csv "$PWD/mixed.csv" > mixed.out 2> mixed.err
status=$?
set -e
[ "$status" -eq 2 ] || fail "different diagrams: exit status $status, not 2: $(cat mixed.err)"
grep -q "ranks 1, 2 read another diagram, other options or another program than rank 0" mixed.err ||
  fail "different diagrams: $(cat mixed.err)"
[ ! -e mixed.csv ] || fail "different diagrams: a table was written"

echo "a rank ended by a signal it can catch names its item"
cat > endless.json <<'JSON'
{
  "simulation": { "final_time": 1e8 },
  "blocks": [
    { "name": "clk", "host": "clock", "period": 1 },
    { "name": "r", "host": "ramp" },
    { "name": "p", "host": "probe", "file": "endless.csv", "every": 1000000, "event_inputs": 1 }
  ],
  "links": [ { "from": "r:1", "to": "p:1" } ],
  "event_links": [ { "from": "clk:1", "to": "p:1" } ]
}
JSON
rm -rf endless && mkdir endless
set +e
ranks 2 "$sim" run endless.json --replicas 4 --threads 1 --out endless > signalled.out 2> signalled.err &
job=$!
set -e
# Rank 1 is mid-item once its probe's temporary (named with its pid) exists.
pid=""
for try in $(seq 1 3000); do
  for p in $(pgrep -f -- "^$sim run endless.json"); do
    if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=1" &&
       ls endless/.endless*.csv.tmp-"$p"-* > /dev/null 2>&1; then pid=$p; fi
  done
  [ -n "$pid" ] && break
  sleep 0.02
done
[ -n "$pid" ] || { kill "$job"; fail "rank 1 never ran an item"; }
kill -USR1 "$pid"
set +e; wait "$job"; set -e
grep -q "vexil-sim: rank 1 died running replica [0-9]" signalled.err || fail "no item named: $(cat signalled.err)"
! ls endless/.endless*.csv.tmp-"$pid"-* > /dev/null 2>&1 || fail "rank 1 left its temporary"

echo "rank 0 ended by a signal it can catch names the items in flight, as far as it knows"
rm -rf endless && mkdir endless
set +e
ranks 2 "$sim" run endless.json --replicas 4 --threads 1 --out endless > lead.out 2> lead.err &
job=$!
set -e
lead="" worker=""
for try in $(seq 1 3000); do
  for p in $(pgrep -f -- "^$sim run endless.json"); do
    rank=$(tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | sed -n 's/^OMPI_COMM_WORLD_RANK=//p')
    ls endless/.endless*.csv.tmp-"$p"-* > /dev/null 2>&1 || continue
    if [ "$rank" = 0 ]; then lead=$p; elif [ "$rank" = 1 ]; then worker=$p; fi
  done
  [ -n "$lead" ] && [ -n "$worker" ] && break
  sleep 0.02
done
[ -n "$lead" ] && [ -n "$worker" ] || { kill "$job"; fail "the ranks never ran an item each"; }
kill -USR1 "$lead"
set +e; wait "$job"; set -e
grep -q "vexil-sim: rank 0 died with items in flight: replica [0-9] on rank [01]; replica [0-9] on rank [01]" lead.err ||
  fail "no items named: $(cat lead.err)"
grep -q "on rank 0" lead.err && grep -q "on rank 1" lead.err || fail "not every rank's item: $(cat lead.err)"
! ls endless/.endless*.csv.tmp-"$lead"-* > /dev/null 2>&1 || fail "rank 0 left its temporary"
echo ok
