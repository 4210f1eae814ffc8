#!/usr/bin/env bash
# A bit-error-rate sweep as a Slurm job array: every task of the array is one
# shard of the sweep (its points by index), resumes from its own journal
# when the job is requeued or run again, and stops in order before the time
# limit.  When every task is done, one merge gives the sweep's table, CSV
# and picture, byte for byte those of one uninterrupted run.
#
#   sbatch examples/cluster/ber_sweep_array.sh           # the shards
#   sbatch --dependency=afterok:JOBID --wrap \
#       "build/bin/vexil-sim merge out/qpsk_ber_sweep_frames_100000.shard*of8.journal"
#
# Without Slurm, the same shards run one after the other on one machine:
#   for i in $(seq 8); do SLURM_ARRAY_TASK_ID=$i FRAMES=20 examples/cluster/ber_sweep_array.sh; done
#
# Each task may itself be an MPI job over several nodes (ntasks > 1): the
# ranks of a task share its shard, and rank 0 alone writes its journal.
#SBATCH --job-name=ber-sweep
#SBATCH --array=1-8
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=16
#SBATCH --time=04:00:00
#SBATCH --signal=B:TERM@300
#SBATCH --requeue
#SBATCH --output=out/ber-sweep-%a.log
set -euo pipefail
shards=8
sim=${VEXIL_SIM:-build/bin/vexil-sim}
frames=${FRAMES:-100000}  # 1024 symbols a frame
sweep=(sweep examples/qpsk_ber.json --var EbN0dB --values 0:0.5:12 --set "frames=$frames"
       --replicas 64 --until "errors >= 1000" --stop-sweep "errors == 0"
       --out out --plot out/ber.svg --threads "${SLURM_CPUS_PER_TASK:-1}"
       --shard "${SLURM_ARRAY_TASK_ID}/$shards" --max-walltime 3h50m)
journal="out/qpsk_ber_sweep_frames_$frames.shard${SLURM_ARRAY_TASK_ID}of$shards.journal"
# A task that ran before (requeued, pre-empted, or stopped at its limit)
# continues from its journal.
[ -f "$journal" ] && sweep+=(--resume)
launch=()
[ "${SLURM_NTASKS:-1}" -gt 1 ] && launch=(srun)
# The batch shell passes Slurm's warning signal on to the program and waits
# for it: the items running finish, the journal is whole, the exit status
# is 3.  (--max-walltime alone stops it in time too.)
"${launch[@]}" "$sim" "${sweep[@]}" &
child=$!
trap 'kill -TERM "$child" 2> /dev/null' TERM
set +e
wait "$child"
status=$?
while kill -0 "$child" 2> /dev/null; do  # a trapped signal ends the first wait early
  wait "$child"
  status=$?
done
set -e
# 3: stopped before its points were done; requeue to continue.
if [ "$status" -eq 3 ] && [ -n "${SLURM_JOB_ID:-}" ]; then scontrol requeue "$SLURM_JOB_ID"; fi
exit "$status"
