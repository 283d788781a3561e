#!/usr/bin/env bash
# Run by ctest: a documented recipe on the installed program, as a user follows it. The commands
# are taken from the documents themselves: the README's block in "Running it unattended"
# (cmake --install into a prefix, a program folder copied from the installed example, the database
# made from the installed schema, the example's sites, the lines that point at the checkout's
# local services deleted, one batch run), or the installed manual page's EXAMPLE (the same on a
# program installed in /usr/local). Only the prefix and the home folder are changed, and before
# the batch run the test takes the two steps a test cannot take as written: the public services
# are played by the example's recorded replies served on 127.0.0.1, and the clock is pinned to
# the day of those replies. The run must store rows.
#
# Usage: readme_recipe.sh readme|manual BUILD_DIR PREFIX SOURCE_DIR
set -euo pipefail
MODE="$1"
BUILD_DIR="$2"
PREFIX="$3"
SOURCE_DIR="$4"
fail() {
  echo "recipe ($MODE): $*" >&2
  exit 1
}

rm -rf "$PREFIX"
mkdir -p "$PREFIX/home"
export HOME="$PREFIX/home"
HYDRO="$HOME/hydro"

# The documented commands, as written.
case "$MODE" in
  readme)
    STEPS="$(awk '/^## Running it unattended/ { section = 1 }
                  section && /^```sh/ { inside = 1; next }
                  inside && /^```/ { exit }
                  inside { print }' "$SOURCE_DIR/README.md")"
    [ -n "$STEPS" ] || fail "no command block in the README's \"Running it unattended\""
    STEPS="${STEPS//\/opt\/flumewright/$PREFIX}"
    STEPS="${STEPS//cmake --install build /cmake --install \"$BUILD_DIR\" }"
    ;;
  manual)
    cmake --install "$BUILD_DIR" --prefix "$PREFIX" > /dev/null || fail "cmake --install failed"
    PAGE="$PREFIX/share/man/man1/flumewright.1"
    [ -f "$PAGE" ] || fail "no manual page installed"
    STEPS="$(awk '/^\.SH EXAMPLE/ { section = 1; next }
                  section && /^\.SH/ { exit }
                  section && /^\.nf/ { inside = 1; next }
                  inside && /^\.fi/ { exit }
                  inside { print }' "$PAGE" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g')"
    [ -n "$STEPS" ] || fail "no commands in the manual page's EXAMPLE"
    STEPS="${STEPS//\/usr\/local/$PREFIX}"
    export PATH="$PREFIX/bin:$PATH"
    ;;
  *) fail "unknown mode" ;;
esac
# Everything before the batch run, then the batch run.
BEFORE="$(printf '%s\n' "$STEPS" | awk '/ BATCH *$/ { exit } { print }')"
RUN="$(printf '%s\n' "$STEPS" | grep -E ' BATCH *$' | tail -n 1)"
[ -n "$RUN" ] || fail "the commands hold no batch run: $STEPS"
bash -euo pipefail -c "$BEFORE" || fail "the steps before the run failed: $BEFORE"

SETUP="$HYDRO/Flumewright_setup.txt"
[ -f "$SETUP" ] || fail "the steps made no setup file in $HYDRO"
[ -f "$HYDRO/Flumewright_HDB.db" ] || fail "the steps made no database"
# What the steps leave must ask the public services at the present time: nothing before END
# points at the local services or pins the clock.
BODY="$(awk '/^END/ { exit } { print }' "$SETUP")"
if printf '%s\n' "$BODY" | grep -nE '127\.0\.0\.1|^START DATE=|^Lower Colorado Report='; then
  fail "the documented steps leave lines for the local services or the example's clock"
fi

# The test's own steps: the example's replies served on a free local port, every server key and
# the Lower Colorado report's path pointed at it, the KiWIS site's server likewise, and the clock
# pinned to the replies' day as the example pins it, on the stations' clock the example names.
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
"$SOURCE_DIR/scripts/point-services-local.sh" "$SETUP" "$PORT"
PINNED="$(grep -E '^(START DATE|Lower Colorado Report)=' "$SOURCE_DIR/example/Flumewright_setup.txt" | tr -d '\r')"
awk -v pinned="$PINNED" '
  index($0, "Database Connection String=") == 1 { n = split(pinned, p, "\n"); for (i = 1; i <= n; i++) printf "%s\r\n", p[i] }
  { print }' "$SETUP" > "$SETUP.new" && mv "$SETUP.new" "$SETUP"
sqlite3 "$HYDRO/Flumewright_HDB.db" \
  "update rsite set source = 'http://127.0.0.1:$PORT' where source like 'http://127.0.0.1:%';"

ZONE="$(tr -d '\r' < "$SETUP" |
  awk '/^END/ { notes = 1; next } notes && match($0, /TZ=[A-Za-z0-9_\/+-]+/) { print substr($0, RSTART + 3, RLENGTH - 3); exit }')"
[ -n "$ZONE" ] || fail "the example's setup file names no zone of its stations (TZ=) after END"

# The run, from another folder, as cron and systemd start it, without a display.
set +e
OUTPUT="$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen TZ="$ZONE" bash -c "$RUN" 2> "$PREFIX/errors.txt")"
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
if grep -q "Readings refused" "$HYDRO/Flumewright_errlog.txt"; then
  fail "readings were refused on the stations' clock: $(grep "Readings refused" "$HYDRO/Flumewright_errlog.txt")"
fi
# The CIMIS line failed, within "Bad/Missing Stations Allowed": the last line says that this, not
# success, made the status 0.
LAST="$(printf '%s\n' "$OUTPUT" | tail -n 1)"
case "$LAST" in
  *"Bad/Missing Stations Allowed"*) ;;
  *) fail "the last line does not say the allowance made the status 0: $LAST" ;;
esac

if [ "$MODE" = readme ]; then
  # The systemd unit starts the installed program; the timer and the manual page are there.
  grep -qx "ExecStart=$PREFIX/bin/flumewright BATCH" "$PREFIX/share/systemd/user/flumewright.service" ||
    fail "the installed unit does not start $PREFIX/bin/flumewright"
  grep -q '^OnCalendar=' "$PREFIX/share/systemd/user/flumewright.timer" || fail "no timer installed"
  [ -f "$PREFIX/share/man/man1/flumewright.1" ] || fail "no manual page installed"
  [ -f "$PREFIX/share/doc/flumewright/README.md" ] || fail "no README installed"
  [ -f "$PREFIX/share/flumewright/scripts/make_workbook_hdb.py" ] ||
    fail "the database scripts are not where the README says"
fi
rm -rf "$PREFIX"
echo "recipe ($MODE): $SUMMARY; $ROWS unit rows"
