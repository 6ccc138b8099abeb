# files.test.sh: the built quorvex-cli against awkward files: outputs that are inputs or name
# one file twice, outputs that are no regular file (standard output, a FIFO, a link to
# /proc/self/fd/1 in place of /dev/stdout, which as root would be the system's own node), links
# followed to their targets, and inputs it must refuse. No real device is ever written.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
data=$QUORVEX_TEST_DATA
cd "$E2E_TMP" || fail "no scratch folder"
printf 'peak_threshold 10\n' > default.cfg
cp "$data/cli_worked_example.dat" s.dat
ln -s s.dat link.dat
mkdir sub
printf 'earlier report' > r.txt
sums()
{
    md5sum s.dat r.txt
}
before=$(sums)

# Refused with one line, exit 1, and nothing written or replaced: what | arguments | stderr
while IFS='|' read -r what args expected; do
    # shellcheck disable=SC2086 # the arguments are words without spaces
    "$cli" report $args > out.txt 2> err.txt < /dev/null
    status=$?
    [ "$status" = 1 ] || fail "$what: exit status $status"
    [ "$(cat err.txt)" = "$expected" ] || fail "$what: $(cat err.txt)"
    [ -s out.txt ] && fail "$what: printed $(cat out.txt)"
    [ "$(sums)" = "$before" ] || fail "$what: a file changed"
    [ "$(ls -A | sort | tr '\n' ' ')" = "default.cfg err.txt link.dat out.txt r.txt s.dat sub " ] ||
        fail "$what: left $(ls -A)"
done <<'CASES'
processed data over its raw data|s.dat --processed s.dat|quorvex-cli: s.dat: the same file as the input s.dat; nothing was written
the raw data through a link|s.dat --csv link.dat|quorvex-cli: link.dat: the same file as the input s.dat; nothing was written
the raw data by another path|link.dat --baseline 100 --report ./s.dat|quorvex-cli: ./s.dat: the same file as the input link.dat; nothing was written
report and processed data in one file|s.dat --report r.txt --processed r.txt|quorvex-cli: r.txt: the same file as the output r.txt; nothing was written
one new file named twice|s.dat --report new.txt --csv sub/../new.txt|quorvex-cli: sub/../new.txt: the same file as the output new.txt; nothing was written
standard output twice|s.dat --report - --csv -|quorvex-cli: -: the same file as the output -; nothing was written
a folder as output|s.dat --report r.txt --csv .|quorvex-cli: .: Is a directory
CASES

# Written straight, and still what they were: standard output, a FIFO (its reader gets the
# table), a link to /proc/self/fd/1 with a pipe behind it.
"$cli" report s.dat --csv expected.csv || fail "report --csv failed"
"$cli" report s.dat --report r.txt --csv - > got.csv 2> err.txt || fail "--csv -: $(cat err.txt)"
cmp -s got.csv expected.csv || fail "--csv - printed $(cat got.csv)"
grep -q '^2 peaks found$' r.txt || fail "--report beside --csv -: $(cat r.txt)"
mkfifo fifo
timeout 20 cat fifo > from-fifo.csv &
reader=$!
E2E_PIDS+=($reader)
timeout 20 "$cli" report s.dat --csv fifo 2> err.txt || fail "--csv fifo: $(cat err.txt)"
wait "$reader" || fail "the FIFO's reader did not get an end of file"
cmp -s from-fifo.csv expected.csv || fail "the FIFO's reader got $(cat from-fifo.csv)"
[ -p fifo ] || fail "the FIFO was replaced"
ln -s /proc/self/fd/1 stdout-link
"$cli" report s.dat --csv stdout-link 2> err.txt | cat > from-pipe.csv
[ "${PIPESTATUS[0]}" = 0 ] || fail "--csv stdout-link: $(cat err.txt)"
cmp -s from-pipe.csv expected.csv || fail "through /proc/self/fd/1: $(cat from-pipe.csv)"
[ "$(readlink stdout-link)" = /proc/self/fd/1 ] || fail "the link to /proc/self/fd/1 was replaced"

# A link to a file elsewhere, and a dangling one: the target is written there, the link stays.
mkdir elsewhere
printf 'old table' > elsewhere/old.csv
ln -s elsewhere/old.csv to-old.csv
ln -s elsewhere/new.csv to-new.csv
"$cli" report s.dat --csv to-old.csv --processed to-new.csv 2> err.txt ||
    fail "through links: $(cat err.txt)"
[ -L to-old.csv ] && [ -L to-new.csv ] || fail "a link was replaced by a file"
cmp -s elsewhere/old.csv expected.csv || fail "the link's target holds $(cat elsewhere/old.csv)"
[ "$(wc -l < elsewhere/new.csv)" = 7 ] || fail "the dangling link's target: $(cat elsewhere/new.csv)"
[ "$(ls -A elsewhere | tr '\n' ' ')" = "new.csv old.csv " ] || fail "left $(ls -A elsewhere)"

# Inputs: a folder is refused by every subcommand that reads files; a file without read
# permission gets the system's reason, in one line. As root the permission would not hold, so
# the tool then runs as nobody.
mkdir folder
for sub in check report measure; do
    "$cli" $sub folder > out.txt 2> err.txt && fail "$sub accepted a folder"
    [ "$(cat err.txt)" = "quorvex-cli: folder: Is a directory" ] || fail "$sub folder: $(cat err.txt)"
    [ -s out.txt ] && fail "$sub folder printed $(cat out.txt)"
done
as_user=()
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 755 "$E2E_TMP"
fi
cp s.dat noread.dat
chmod 000 noread.dat
for sub in check report; do
    "${as_user[@]}" "$cli" $sub noread.dat s.dat > out.txt 2> err.txt && fail "$sub read noread.dat"
    [ "$(cat err.txt)" = "quorvex-cli: noread.dat: Permission denied" ] || fail "$sub noread.dat: $(cat err.txt)"
done
"${as_user[@]}" "$cli" check noread.dat s.dat > out.txt 2> /dev/null
[ "$(cat out.txt)" = "s.dat: valid, 7 rows, 1 channel, 0 findings" ] || fail "check went on: $(cat out.txt)"

# Out of memory, whatever the machine has free: 10 million two-channel lines (60 MB) need a
# 240 MB table (rows and their pointers), refused under a 150 MB address-space limit with one
# line naming the file; check, which holds no table, reads it within the limit. The sanitizers reserve far more address space than that, so their
# build skips this part.
if ldd "$cli" | grep -q 'libasan'; then
    echo "note: the address-space limit is not tried under AddressSanitizer" >&2
else
    yes $'0\t1\t2' | head -n 10000000 > big.dat
    (ulimit -v 150000 && exec "$cli" report big.dat --csv big.csv) > out.txt 2> err.txt
    status=$?
    [ "$status" = 1 ] || fail "report of a file too large for memory: exit status $status"
    [ "$(cat err.txt)" = "Error loading input file big.dat: too large to load (10000000 rows)" ] ||
        fail "report of a file too large for memory: $(cat err.txt)"
    [ -e big.csv ] && fail "report of a file too large for memory wrote big.csv"
    # check holds no table: it reads the same file within the same limit.
    (ulimit -v 150000 && exec "$cli" check big.dat) > out.txt 2> err.txt ||
        fail "check within 150 MB: $(cat err.txt)"
    [ "$(head -n 1 out.txt)" = "big.dat: valid, 10000000 rows, 2 channels, 3 findings" ] ||
        fail "check within 150 MB printed $(head -n 1 out.txt)"
    rm -f big.dat
fi
echo PASS
