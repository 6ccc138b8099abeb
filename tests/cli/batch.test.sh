# batch.test.sh: the built quorvex-cli's batch from the shell: a sequence of 13 runs processed
# in one process and in four, and as a job array on engines of others, GNU parallel on this
# machine and a single-node Slurm whose munged, slurmctld and slurmd this test starts and stops
# by their PIDs; each must give the one-process batch's AMOUNTS.csv and CAL.json byte for byte.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"

# A run of 900 rows at 0.1 s: alpha at 30 s (40 Hz per mg/L) and beta at 60 s (20 Hz per mg/L)
# on a drifting baseline, with a little reading noise of the run's own.
run()
{
    awk -v a="$2" -v b="$3" -v seed="$4" 'BEGIN { srand(seed); for (i = 0; i < 900; i++) {
        t = (i + 1) * 0.1
        v = 1000 + 4 * sin(3.14159265 * t / 90) + 40 * a * exp(-0.5 * ((t - 30) / 1.5) ^ 2)
        v += 20 * b * exp(-0.5 * ((t - 60) / 1.5) ^ 2) + 0.02 * (rand() - 0.5)
        printf "%d\t%f\n", i, v } }' > "runs/$1.dat"
    printf '%s\n' '{"format": "quorvex run record", "format_version": 1, "program": "quorvex 3.0",
 "start_utc": "", "sample_rate_hz": 11025, "channels": 1, "period_ms": 100, "points_avg": 1,
 "estimator": "spectral", "seconds_per_line": 0.1}' > "runs/$1.dat.json"
}
mkdir runs results
cat > method.json <<'JSON'
{ "amount_unit": "mg/L", "response": "area", "model": "linear", "weighting": "1/x",
  "through_origin": false, "baseline_mode": "drift", "threshold": 1,
  "compounds": [ {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
                 {"name": "beta",  "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] }
JSON
seed=1
while read -r name type amount replicate a b; do
    run "$name" "$a" "$b" $((seed++))
    echo "$name.dat,$type,$amount,,$replicate" >> runs/body.csv
done <<'RUNS'
b1 blank - - 0.20 0
s1 standard 1 - 1.01 1.01
s2 standard 2 - 1.98 1.98
s3 standard 3 - 3.03 3.03
s4 standard 4 - 3.96 3.96
s5 standard 5 - 5.04 5.04
b2 blank - - 0.22 0
c1 check 2.5 - 2.6 2.45
u1 unknown - - 1.70 2.20
u2 unknown - u1.dat 1.74 2.16
u3 unknown - - 3.30 4.10
u4 unknown - u3.dat 3.35 4.05
c2 check 3 - 3.6 3.0
RUNS
{ echo "file,type,amount,level,replicate_of"; sed 's/,-,/,,/g; s/,-$/,/' runs/body.csv; } > runs/seq.csv
rm runs/body.csv

"$cli" batch --help > help.txt || fail "batch --help failed"
for words in "SEQUENCE.csv" "replicate_of" "--jobs" "--integrate-only" "--from-results" \
    "check_failed" "blank_above_lod" "1/k" "SHA-256" "GNU parallel" "Slurm"; do
    grep -q -- "$words" help.txt || fail "batch --help does not say $words"
done

# One process, then four: the same bytes, and the checks told last.
"$cli" batch method.json runs/seq.csv -o cal.json --csv amounts.csv --pdf batch.pdf --jobs 1 \
    > out.txt 2> err.txt || fail "batch: $(cat err.txt)"
[ -s err.txt ] && fail "batch printed: $(cat err.txt)"
[ "$(tail -n 1 out.txt)" = "batch: 13 runs, 5 standards, 2 blanks; 2 checks, 1 failed: c2.dat (alpha)" ] ||
    fail "last line: $(tail -n 1 out.txt)"
[ "$(head -c 5 batch.pdf)" = "%PDF-" ] || fail "not a PDF"
[ "$(wc -l < amounts.csv)" = 21 ] || fail "amounts: $(cat amounts.csv)"
grep -q '^c2.dat,alpha,0,.*,mg/L,check_failed,check,3,1,' amounts.csv || fail "c2: $(cat amounts.csv)"
ls ./*.XXXXXX ./*.json.* ./*.csv.* > /dev/null 2>&1 && fail "a temporary file was left"
"$cli" batch method.json runs/seq.csv -o cal4.json --csv amounts4.csv --jobs 4 > /dev/null 2> err.txt ||
    fail "batch --jobs 4: $(cat err.txt)"
cmp -s amounts.csv amounts4.csv && cmp -s cal.json cal4.json || fail "four processes differ"

# Each run integrated on its own, its name as the sequence gives it, from the sequence's
# folder; then the batch from the results alone.
tail -n +2 runs/seq.csv | cut -d, -f1 > runs.txt
from_results()
{
    "$cli" batch method.json runs/seq.csv --from-results "$1"/*.result -o "$1-cal.json" \
        --csv "$1-amounts.csv" > /dev/null 2> err.txt || fail "$1: from its results: $(cat err.txt)"
    cmp -s amounts.csv "$1-amounts.csv" || fail "$1: the amounts differ: $(diff amounts.csv "$1-amounts.csv")"
    cmp -s cal.json "$1-cal.json" || fail "$1: the calibration differs"
}
(cd runs && parallel --will-cite -j 4 --halt now,fail=1 \
    "$cli" batch ../method.json {} --integrate-only -o ../results/{}.result :::: ../runs.txt) \
    2> err.txt || fail "GNU parallel: $(cat err.txt)"
[ "$(ls results | wc -l)" = 13 ] || fail "GNU parallel made $(ls results)"
from_results results

# A single-node Slurm of this test's own: its key, socket, ports, spool and logs here.
slurm="$E2E_TMP/slurm"
mkdir -p "$slurm/spool" "$slurm/state" slurm-results
mungekey -c -k "$slurm/munge.key" 2> "$slurm/mungekey.log" || fail "mungekey: $(cat "$slurm/mungekey.log")"
munged -F -f --socket="$slurm/munge.sock" --key-file="$slurm/munge.key" \
    --pid-file="$slurm/munged.pid" --log-file="$slurm/munged.log" --seed-file="$slurm/munge.seed" \
    > "$slurm/munged.out" 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 50); do [ -S "$slurm/munge.sock" ] && break; sleep 0.1; done
[ -S "$slurm/munge.sock" ] || fail "munged did not start: $(cat "$slurm/munged.out")"
node=$(hostname -s)
port=$((20000 + RANDOM % 20000))
cat > "$slurm/slurm.conf" <<CONF
ClusterName=quorvex
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$slurm/munge.sock
CredType=cred/munge
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
SchedulerParameters=sched_min_interval=0
SlurmdParameters=config_overrides
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=16 State=UNKNOWN
PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$slurm/slurm.conf"
slurmctld -D -f "$SLURM_CONF" > "$slurm/slurmctld.out" 2>&1 &
E2E_PIDS+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" > "$slurm/slurmd.out" 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 100); do sinfo -h -o %T 2>/dev/null | grep -q idle && break; sleep 0.1; done
sinfo -h -o %T 2>/dev/null | grep -q idle ||
    fail "Slurm did not start: $(tail -n 5 "$slurm/slurmctld.log" "$slurm/slurmd.log" 2>&1)"
# The job array of the README: task i integrates the sequence's run i.
cat > integrate.sbatch <<JOB
#!/bin/bash
#SBATCH --array=0-12
#SBATCH --output=/dev/null
cd runs
run=\$(sed -n "\$((SLURM_ARRAY_TASK_ID + 2))p" seq.csv | cut -d, -f1)
exec "$cli" batch ../method.json "\$run" --integrate-only -o "../slurm-results/\$run.result"
JOB
job=$(sbatch --parsable --chdir="$E2E_TMP" integrate.sbatch 2> err.txt) || fail "sbatch: $(cat err.txt)"
for _ in $(seq 600); do [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break; sleep 0.1; done
[ -z "$(squeue -h -j "$job" 2>/dev/null)" ] || fail "the job array did not end: $(squeue)"
[ "$(ls slurm-results | wc -l)" = 13 ] || fail "Slurm made $(ls slurm-results)"
from_results slurm-results

# Options that do not go together are refused by the parser; nothing is written.
"$cli" batch method.json runs/s1.dat --integrate-only -o r.result --csv x.csv 2> err.txt &&
    fail "--integrate-only took --csv"
"$cli" batch method.json runs/seq.csv -o c.json --jobs 0 2> err.txt && fail "--jobs 0 was taken"
"$cli" batch method.json runs/seq.csv --from-results results/*.result --seconds-per-line 0.1 \
    -o c.json 2> err.txt && fail "results took times of their runs"
[ "$(wc -l < err.txt)" = 1 ] || fail "times for results: $(cat err.txt)"
[ -e r.result ] || [ -e x.csv ] || [ -e c.json ] && fail "a refused batch wrote a file"
exit 0
