#!/usr/bin/env bash
# Run by ctest under a machine zone of its own (TZ): `make run`'s script over the example, in a
# build folder of the test's own (the program linked into it), as a user's first run. The example
# names its stations' zone and the script runs it there, so on any machine every line stores its
# readings and none is refused as dated after the run's time.
#
# Usage: example_run.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
BUILD_DIR="$1"
SOURCE_DIR="$2"
WORK="$3"
fail() {
  echo "example run (TZ=${TZ:-unset}): $*" >&2
  exit 1
}
rm -rf "$WORK"
mkdir -p "$WORK"
ln -s "$BUILD_DIR/flumewright" "$WORK/flumewright"
set +e
OUTPUT="$(cd "$SOURCE_DIR" && BUILD_DIR="$WORK" scripts/run-example.sh 2>&1)"
STATUS=$?
set -e
[ "$STATUS" -eq 0 ] || fail "the script ended with status $STATUS: $OUTPUT"
LOG="$WORK/example/Flumewright_errlog.txt"
[ -f "$LOG" ] || fail "the run left no error log: $OUTPUT"
if grep -q "Readings refused" "$LOG"; then
  fail "readings were refused: $(grep "Readings refused" "$LOG")"
fi
grep -q "Stored values for 10 of 10 station lines; 0 bad stations, 0 warnings." "$LOG" ||
  fail "not every line stored its readings: $(tr -d '\r' < "$LOG")"
ROWS="$(sqlite3 "$WORK/example/Flumewright_HDB.db" 'select count(*) from runit;')"
rm -rf "$WORK"
echo "example run (TZ=${TZ:-unset}): 10 of 10 lines stored, none refused; $ROWS unit rows"
