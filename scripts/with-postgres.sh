#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL cluster, made for it and removed
# after it: initdb into a temporary folder, served on a Unix socket in that
# folder only (no TCP port), stopped when the command ends. The command finds
# the cluster's connection string in QAN_TEST_HOLDFAST_DATABASE. Run as root,
# the cluster runs as the unprivileged user "nobody", since the server
# refuses root. The command's exit code is the script's.
#
#   scripts/with-postgres.sh build/test/tests/holdfast_tests
#
# QAN_TEST_PG_DURABLE=1 keeps fsync on (the benchmarks' figures); the tests
# run without it, which loses nothing unless the machine itself stops.
# QAN_TEST_PG_OPTIONS adds server settings ("-c name=value …", no quotes),
# such as "-c shared_preload_libraries=pg_stat_statements" to count a
# benchmark's statements. QAN_TEST_PG_LOG=file keeps the cluster's server.log
# there when it stops (with "-c log_statement_stats=on -c
# log_min_error_statement=log", scripts/pg-statement-cpu.py reads it).
set -euo pipefail

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
  [ -x "$candidate/initdb" ] && bindir="$candidate"
done
if [ -z "$bindir" ]; then
  echo "with-postgres: no PostgreSQL server programs (install postgresql-15; scripts/deps.sh does)" >&2
  exit 1
fi

# As root the cluster's folder lies in /tmp, which "nobody" can reach (a
# TMPDIR inside root's home it could not).
base="${TMPDIR:-/tmp}"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  base=/tmp
  as_owner=(runuser -u nobody --)
fi
root="$(mktemp -d "$base/qan-pg.XXXXXX")"
chmod 0755 "$root"
[ ${#as_owner[@]} -eq 0 ] || chown nobody "$root"

stop() {
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$root/data" -m immediate stop >/dev/null 2>&1 || true
  [ -z "${QAN_TEST_PG_LOG:-}" ] || cp "$root/server.log" "$QAN_TEST_PG_LOG" 2>/dev/null || true
  rm -rf "$root"
}
trap stop EXIT

# A test's time-out kills this script and every process below it at once
# (ctest ends the whole tree with SIGKILL), where no trap runs, while the
# cluster's server, which pg_ctl leaves below init, would run on with its
# folder. A keeper outside the script's tree stops the cluster and removes
# the folder as soon as the script ends, however it ends: it waits on a pipe
# that only the script holds open, which closes with it. What the script
# starts is not given that pipe ({alive}>&-), or the keeper would wait for
# it too. As an asynchronous command the keeper ignores Ctrl-C, which the
# trap above answers.
keep() {
  read -r -u 3 _ || true
  stop
}
exec {alive}> >(keep 3<&0 </dev/null >/dev/null 2>&1 &)

if ! "${as_owner[@]}" "$bindir/initdb" -D "$root/data" -U qan --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
     >"$root/initdb.log" 2>&1 {alive}>&-; then
  cat "$root/initdb.log" >&2
  exit 1
fi
fsync=off
[ "${QAN_TEST_PG_DURABLE:-0}" = 1 ] && fsync=on
if ! "${as_owner[@]}" "$bindir/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
     -o "-c listen_addresses='' -c unix_socket_directories='$root' -c fsync=$fsync -c max_connections=300 ${QAN_TEST_PG_OPTIONS:-}" \
     start >/dev/null {alive}>&-; then
  cat "$root/server.log" >&2
  exit 1
fi

export QAN_TEST_HOLDFAST_DATABASE="host=$root user=qan dbname=postgres"
set +e
"$@" {alive}>&-
status=$?
set -e
exit $status
