#!/usr/bin/env bash
# Run by ctest: the README's recipe on the installed program, as a user follows it: cmake --install
# into a prefix, a program folder copied from the installed example, the database made from the
# installed schema and the example's sites loaded, then one batch run, which must store rows.
# The one step the test cannot take as written is reaching the public services: the example's
# replies are served on 127.0.0.1 instead, as `make run` serves them.
#
# Usage: readme_recipe.sh BUILD_DIR PREFIX SOURCE_DIR
set -euo pipefail
BUILD_DIR="$1"
PREFIX="$2"
SOURCE_DIR="$3"
fail() {
  echo "readme_recipe: $*" >&2
  exit 1
}

rm -rf "$PREFIX"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" > /dev/null || fail "cmake --install failed"

# The README's steps.
HYDRO="$PREFIX/hydro"
mkdir -p "$HYDRO" && cp -r "$PREFIX/share/flumewright/example/." "$HYDRO/"
sqlite3 "$HYDRO/Flumewright_HDB.db" < "$PREFIX/share/flumewright/hdb_schema.sql"
sqlite3 "$HYDRO/Flumewright_HDB.db" < "$PREFIX/share/flumewright/hdb_sites.sql"

# The services: the example's replies on a free local port, every server key pointed at it (the
# README deletes those lines to reach the public hosts), and the KiWIS site's server likewise.
PORT_FILE="$PREFIX/http.port"
python3 "$SOURCE_DIR/scripts/serve-folder.py" "$SOURCE_DIR/example/services" > "$PORT_FILE" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true' EXIT
PORT=""
for _ in $(seq 1 300); do
  PORT="$(head -n 1 "$PORT_FILE" 2>/dev/null || true)"
  [ -n "$PORT" ] && break
  kill -0 "$SERVER" 2>/dev/null || break
  sleep 0.1
done
[ -n "$PORT" ] || fail "the local service did not start"
"$SOURCE_DIR/scripts/point-services-local.sh" "$HYDRO/Flumewright_setup.txt" "$PORT"
sqlite3 "$HYDRO/Flumewright_HDB.db" \
  "update rsite set source = 'http://127.0.0.1:$PORT' where source like 'http://127.0.0.1:%';"

# The run, from another folder, as cron and systemd start it.
set +e
OUTPUT="$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY FLUMEWRIGHT_HOME="$HYDRO" QT_QPA_PLATFORM=offscreen \
  "$PREFIX/bin/flumewright" BATCH 2> "$PREFIX/errors.txt")"
STATUS=$?
set -e
ERRORS="$(cat "$PREFIX/errors.txt")"
[ "$STATUS" -eq 0 ] || fail "the batch run ended with status $STATUS: $ERRORS"$'\n'"$OUTPUT"
SUMMARY="$(printf '%s\n' "$OUTPUT" | grep -E '^Stored values for [0-9]+ of [0-9]+ station lines' || true)"
[ -n "$SUMMARY" ] || fail "no summary line on standard output: $OUTPUT"
STORED="$(printf '%s' "$SUMMARY" | sed -E 's/^Stored values for ([0-9]+) of.*/\1/')"
# Every line but the CIMIS one, whose files are served by FTP, which this test does not start.
[ "$STORED" -ge 9 ] || fail "the run stored values for too few lines: $SUMMARY"
ROWS="$(sqlite3 "$HYDRO/Flumewright_HDB.db" 'select count(*) from runit;')"
[ "$ROWS" -gt 0 ] || fail "no unit values were stored: $SUMMARY"
if grep -q "Site not found in database table RSite" "$HYDRO/Flumewright_errlog.txt"; then
  fail "a line found no site: the recipe left the sites out"
fi

# The systemd unit starts the installed program; the timer and the manual page are there.
grep -qx "ExecStart=$PREFIX/bin/flumewright BATCH" "$PREFIX/share/systemd/user/flumewright.service" ||
  fail "the installed unit does not start $PREFIX/bin/flumewright"
grep -q '^OnCalendar=' "$PREFIX/share/systemd/user/flumewright.timer" || fail "no timer installed"
[ -f "$PREFIX/share/man/man1/flumewright.1" ] || fail "no manual page installed"
[ -f "$PREFIX/share/doc/flumewright/README.md" ] || fail "no README installed"
rm -rf "$PREFIX"
echo "readme_recipe: $SUMMARY; $ROWS unit rows"
