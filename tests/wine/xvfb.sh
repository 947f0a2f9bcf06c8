#!/bin/sh
# Starts and stops the X server on which Windows test programs show their windows.
#
#   xvfb.sh start <state file>
#       Starts Xvfb on a free display number and writes "pid=<pid>" and "display=:<n>" into the
#       state file once the server accepts connections.
#   xvfb.sh stop <state file>
#       Ends the server that the state file names, by its pid, and removes the file.
#   xvfb.sh with <state file> <command> [argument ...]
#       Runs the command with DISPLAY set to the server that the state file names.
#   xvfb.sh running <pid>
#       Succeeds while the process <pid> is an Xvfb that has not ended.
#
# The server listens on its local socket only and lets every local user connect: the programs run
# as "nobody" when the tests run as root.
set -eu

# True when the process <pid> has ended. One that has ended stays in the process table, with its
# name, until its parent collects it: the shell that started a server has gone by then, and the
# machine's first process, which inherits it, may take seconds to.
ended() {
  [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# True while the process <pid> is an Xvfb that has not ended.
xvfb_running() {
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ] && ! ended "$1"
}

# Ends the server that the state file names, by its pid, and removes the file. The pid is only
# ended when it still is an Xvfb, in case the number was reused since.
stop_server() {
  [ -f "$state" ] || return 0
  pid=$(sed -n 's/^pid=//p' "$state")
  rm -f "$state"
  if [ -n "$pid" ] && xvfb_running "$pid"; then
    kill "$pid"
    tries=0
    while xvfb_running "$pid" && [ "$tries" -lt 100 ]; do
      tries=$((tries + 1))
      sleep 0.05
    done
    if xvfb_running "$pid"; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "Xvfb $pid did not end within 5 s of the request; it was killed"
    else
      echo "Xvfb $pid ended"
    fi
  fi
}

command=${1:-}
state=${2:-}
[ -n "$state" ] || { echo "usage: xvfb.sh start|stop|with <state file> ... | running <pid>" >&2; exit 2; }

case "$command" in
  start)
    mkdir -p "$(dirname "$state")"
    # A server that a run cut short left behind goes first.
    stop_server
    ready="$state.display"
    rm -f "$ready"
    # -displayfd makes the server pick the first free display number and write it once it is
    # ready; its output goes to a log file so that CTest does not wait on the server's pipes.
    Xvfb -displayfd 9 -nolisten tcp -ac -screen 0 1024x768x24 9>"$ready" >"$state.log" 2>&1 </dev/null &
    pid=$!
    tries=0
    while [ ! -s "$ready" ]; do
      if ended "$pid"; then
        echo "Xvfb ended at start; its log:" >&2
        cat "$state.log" >&2
        exit 1
      fi
      tries=$((tries + 1))
      if [ "$tries" -gt 200 ]; then
        kill "$pid"
        echo "Xvfb did not become ready within 10 s" >&2
        exit 1
      fi
      sleep 0.05
    done
    display=$(tr -d '\n' <"$ready")
    rm -f "$ready"
    printf 'pid=%s\ndisplay=:%s\n' "$pid" "$display" >"$state"
    echo "Xvfb $pid on display :$display"
    ;;
  stop)
    [ -f "$state" ] || { echo "no X server recorded in $state"; exit 0; }
    stop_server
    ;;
  with)
    shift 2
    display=$(sed -n 's/^display=//p' "$state" 2>/dev/null)
    [ -n "$display" ] || { echo "no X server recorded in $state" >&2; exit 1; }
    DISPLAY=$display exec "$@"
    ;;
  running)
    xvfb_running "$2"
    ;;
  *)
    echo "usage: xvfb.sh start|stop|with <state file> ... | running <pid>" >&2
    exit 2
    ;;
esac
