#!/usr/bin/env bash
# make run: starts the library server of the release build, the messaging
# community server beside it and, when there is a display (DISPLAY or
# WAYLAND_DISPLAY), the desktop connected to it, which logs in to the
# library "Default" (the password is asked). The server's first start lists
# that library at its address in the desktop's library group "Default". The
# viewer, when built, is installed while the servers start (below). Closing
# the desktop leaves the server serving; Ctrl-C stops both, and the
# background services with them.
set -uo pipefail
# QAN_BIN names another folder of built programs (the tests run the script
# on theirs).
bin="${QAN_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/release/bin}"

# The ports come from run.conf beside this script, each unless the
# environment names it. A line whose value is no port number is told, and
# the default port (8080, 1533) used.
conf="$(dirname "$0")/run.conf"
setting() {
  local value
  value="$(sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*\$/\1/p" "$conf" 2>/dev/null | tail -n 1)"
  if [ -z "$value" ]; then
    echo "$2"
  elif [[ "$value" =~ ^[0-9]{1,5}$ ]] && (( 10#$value <= 65535 )); then
    echo "$(( 10#$value ))"
  else
    echo "run.sh: $conf: $1=$value is no port number from 0 to 65535; the default port $2 is used" >&2
    echo "$2"
  fi
}
export QAN_LISTENER_PORT="${QAN_LISTENER_PORT:-$(setting QAN_LISTENER_PORT 8080)}"
export QAN_COMMUNITY_PORT="${QAN_COMMUNITY_PORT:-$(setting QAN_COMMUNITY_PORT 1533)}"

# One suite at a time on a data home: a second make run beside a running one
# would install the services again under those that run and then find its
# ports taken. The lock is this script's: the system frees it when the
# script ends, however it ends, so a start after a kill finds nothing to
# clear by hand. The programs that run on are not given it ({held}>&-), nor
# what they start: an editor the desktop opened, still open after Ctrl-C,
# would keep the next make run from starting.
home="${QAN_HOME:-$bin}"
mkdir -p "$home/run" && chmod 700 "$home/run"
lock="$home/run/make-run.lock"
exec {held}<>"$lock"
if ! flock -n "$held"; then
  echo "run.sh: the suite runs already on the data home $home (make run, process $(head -n 1 "$lock" 2>/dev/null)); Ctrl-C in its terminal stops it, or QAN_HOME names another data home" >&2
  exit 1
fi
echo "$$" > "$lock"

# The background services that are built are installed in the service table
# first, so that the server's first start gives them the new library; they
# run beside the server under the suite's service control (qansvc) once it
# serves. Ctrl-C reaches them with the rest and stops them cleanly.
# The cache manager (QanCaSrv) looks at the library once a second and
# rebuilds the parts of its server cache, which the desktops read, that are
# due or that a designer's save marked: what the designer saves is on the
# desktop after that pass. Without a groups file (QanCaSrv.ini) it keeps
# the library group the first start wrote.
#
# A service that dies is started again by the service monitor (QanSvMon),
# which every service starts beside itself, under the service's restart
# policy: at most 3 restarts within 900 s, the n-th one n times
# RestartInterval after the death. make run sets RestartInterval to
# QAN_RESTART_INTERVAL seconds (1 unless set), so that a killed service is
# back within seconds; elsewhere it is 300 unless the administrator sets it
# (qansvc restart-policy).
#
# The services are installed side by side, the monitor with them (they take
# turns only at the registry store); each names its service in a file of
# its own once it is installed, read in the order above.
services=()
programs=()
installed="$(mktemp -d)"
for program in QanPrSrv QanRnSrv QanWpSrv QanPcSrv QanNtSrv QanCaSrv; do
  [ -x "$bin/$program" ] || continue
  programs+=("$program")
  (
    name="$("$bin/$program" -v | head -n 1 | cut -d ' ' -f 1)"
    "$bin/$program" -i > /dev/null || exit
    echo "$name" > "$installed/$program"
    "$bin/qansvc" restart-policy "$name" 3 "${QAN_RESTART_INTERVAL:-1}" > /dev/null
  ) &
done
if [ ${#programs[@]} -gt 0 ] && [ -x "$bin/QanSvMon" ]; then
  "$bin/QanSvMon" -i > /dev/null &
fi
wait
for program in "${programs[@]}"; do
  [ -s "$installed/$program" ] && services+=("$(cat "$installed/$program")")
done
rm -rf "$installed"

# From the moment the script takes Ctrl-C (its trap, below), the loops that
# wait run no command substitution: bash parses the text of a $(...) as it
# runs it, and a signal that comes meanwhile has its trap parsed inside that
# text, where it fails ("unexpected EOF while looking for matching `)'") and
# the signal is lost; a walk's Ctrl-C once left the suite running so. What
# the loops read goes through a file instead ($scratch, made below).

# Whether a program this script started still runs, as the shell knows it,
# and a signal to it while it does: the shell reaps what it started as it
# ends, and the number of one that ended may by now be another program's
# (numbers come round within a minute on a busy machine), which kill -0
# would take for it and a signal sent by that number would reach.
runs() {
  local job
  jobs -pr > "$scratch"
  while read -r job; do
    [ "$job" = "$1" ] && return 0
  done < "$scratch"
  return 1
}
stop() {
  runs "$1" && kill -TERM "$1" 2>/dev/null
}

# Whether a program's lines, passed on through tee, hold the text: the
# last of them may still be on their way when the program has ended.
said() {
  for ((try = 0; try < 20; try++)); do
    grep -q "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# The messaging community server stand-in on loopback, for the desktop's
# message pane and the instant-message notifications (on QAN_COMMUNITY_PORT,
# above), started beside the library server, as it needs nothing of it.
# Its lines are passed on as they come (sed -u), also when the terminal is
# a pipe or a file, each named once: its first start's line holds the
# password of its "admin", shown only then.
if [ -x "$bin/qancommunity" ]; then
  community_port="$QAN_COMMUNITY_PORT"
  community_log="$(mktemp)"
  "$bin/qancommunity" --port "$community_port" {held}>&- > >(tee "$community_log" | sed -u 's/^\(qancommunity: \)\?/qancommunity: /') 2>&1 &
  community=$!
fi

# The viewer, when it was built, is installed on the data home beside the
# servers' start, and before the desktop starts: "lumoview /INSTALL" writes
# its automation class and makes it the program of the file types its
# engines list whose pages it shows, and of .afp beside MO:DCA documents
# (those no other program of the suite opens), in the registry store, and
# lists the engines beside it in VUZozaro.ini. It shows no window.
if [ -x "$bin/lumoview" ]; then
  QAN_UI=headless "$bin/lumoview" /INSTALL {held}>&- &
  viewer=$!
fi

# The server's lines go to the terminal as they come; the address it serves
# on is read from them.
log="$(mktemp)"
scratch="$(mktemp)"
trap 'rm -f "$log" "$scratch"' EXIT
"$bin/qanserver" {held}>&- > >(tee "$log") 2>&1 &
server=$!
stopping=""
trap 'stopping=1; for child in "$server" ${supervisor:-} ${community:-} ${desktop:-}; do stop "$child"; done' INT TERM

# The first start makes the library, which takes long on a busy machine:
# the script waits for the address as long as the server runs (a server
# that cannot serve ends and says why).
url=""
while :; do
  sed -n 's|.*listening on \(https\?://[^ ]*\)/ .*|\1|p' "$log" > "$scratch"
  read -r url < "$scratch"
  [ -n "$url" ] && break
  runs "$server" || break
  sleep 0.1
done
# A port another program holds is the likeliest reason on a first day:
# the script says which setting chooses another.
if [ -z "$url" ]; then
  wait "$server"
  status=$?
  for child in ${community:-} ${viewer:-}; do
    stop "$child"
    wait "$child" 2>/dev/null
  done
  if said "$log" "the port is in use by another program"; then
    echo "run.sh: another program listens on port $QAN_LISTENER_PORT; QAN_LISTENER_PORT chooses the library server's port, as in: QAN_LISTENER_PORT=8081 make run (or its line in $conf)" >&2
  fi
  exit "$status"
fi
if [ ${#services[@]} -gt 0 ]; then
  "$bin/qansvc" run "${services[@]}" {held}>&- &
  supervisor=$!
fi

# A community server that cannot listen is said so, with the setting that
# chooses another port; the suite runs on without messaging.
if [ -n "${community:-}" ]; then
  for ((try = 0; try < 50; try++)); do
    grep -q "listening on" "$community_log" && break
    runs "$community" || break
    sleep 0.1
  done
  if ! runs "$community"; then
    if said "$community_log" "cannot listen: Address already in use"; then
      echo "run.sh: another program listens on port $community_port; QAN_COMMUNITY_PORT chooses the community server's port, as in: QAN_COMMUNITY_PORT=1534 make run (or its line in $conf)" >&2
    fi
    echo "run.sh: the community server did not start; the message pane has no server" >&2
    community=""
  fi
  rm -f "$community_log"
fi

# A failed installation of the viewer is told; the suite runs on without it.
if [ -n "${viewer:-}" ]; then
  wait "$viewer"
  installed=$?
  if [ "$installed" -ne 0 ]; then
    echo "run.sh: the viewer's installation (lumoview /INSTALL) failed with exit status $installed; its file types and automation class are not registered" >&2
  fi
fi

# The desktop reads the library group from the cache of the data home it
# shares with the server (this computer is the cache server); the library's
# record names the server's address, so every library call goes over SOAP.
# Its page's address is a file address in desktop/ of the programs: the
# desktop's Help -> Help topics opens help/default.htm beside it, which the
# build ships there. The characters a file address reads otherwise than a
# path are escaped.
page="${bin//%/%25}"
page="${page//#/%23}"
page="${page//\?/%3F}"
page="${page//\\/%5C}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/qandesktop" ]; then
  "$bin/qandesktop" --cache-server "${QAN_DESKTOP_CACHE_SERVER:-${HOSTNAME%%.*}}" \
    --library-group "${QAN_DESKTOP_LIBRARY_GROUP:-Default}" --page-url "file://$page/desktop/default.htm" {held}>&- &
  desktop=$!
fi
# The server serves until it ends or a signal stops the suite (it then
# finishes its requests first). A desktop that ends by itself with a
# failure is told, as one that cannot open its display or that crashed
# would otherwise only be missing; the server serves on.
while runs "$server"; do
  if [ -n "${desktop:-}" ] && ! runs "$desktop"; then
    wait "$desktop"
    ended=$?
    desktop=""
    if [ -z "$stopping" ] && [ "$ended" -ne 0 ]; then
      echo "run.sh: the desktop ended with exit status $ended; the server serves on (Ctrl-C stops it)" >&2
    fi
  fi
  # Waited on in the background, so that a signal is taken at once.
  sleep 1 &
  wait $!
done
wait "$server"
status=$?
for child in ${desktop:-} ${supervisor:-} ${community:-}; do
  stop "$child"
  wait "$child" 2>/dev/null
done
exit "$status"
