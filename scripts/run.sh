#!/usr/bin/env bash
# Sets up the machine, builds the application and the stand-in cloud server
# (Release, in build/app, with QUIL_JOBS parallel jobs, every processor when
# unset), serves the demo database on 127.0.0.1 at port QUIL_SERVER_PORT
# (8080 when unset) and opens the application on it; the server stops when
# the application closes. The demo database and the server's log go to the
# folder QUIL_DEMO_DIR, which is kept, or to a temporary folder removed at
# the end.
#
# Sourced (`source scripts/run.sh`), it only defines its functions, so that
# the port choice, the jobs, the demo's folder and the server start can be
# tried without a display; the test command takes its jobs from it.
set -euo pipefail

# The port: QUIL_SERVER_PORT, or 8080 when it is unset or empty.
server_port() {
  local port=${QUIL_SERVER_PORT:-8080}
  if [[ ! $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "run: QUIL_SERVER_PORT=$port is no port number (1 to 65535)" >&2
    return 1
  fi
  echo $((10#$port))
}

# The build's parallel jobs: QUIL_JOBS, or every processor when it is unset
# or empty.
build_jobs() {
  local jobs=${QUIL_JOBS:-}
  if [[ -z $jobs ]]; then
    nproc
    return
  fi
  if [[ ! $jobs =~ ^[0-9]{1,4}$ ]] || ((10#$jobs < 1)); then
    echo "QUIL_JOBS=$jobs is no number of parallel jobs (1 or more)" >&2
    return 1
  fi
  echo $((10#$jobs))
}

# The folder for the demo database and the server's log: QUIL_DEMO_DIR, made
# when missing, or a new temporary folder.
demo_folder() {
  if [[ -n ${QUIL_DEMO_DIR:-} ]]; then
    mkdir -p -- "$QUIL_DEMO_DIR" && (cd -- "$QUIL_DEMO_DIR" && pwd)
  else
    mktemp -d
  fi
}

# Starts the server binary ($1) with a fresh demo database in the folder $2,
# on 127.0.0.1 at port $3, and returns once it serves; its process id is left
# in `server`, its output in $2/server.log.
start_server() {
  local binary=$1 data=$2 port=$3
  "$binary" --demo --db "$data/quil_cloud.db" --listen 127.0.0.1 --port "$port" >"$data/server.log" 2>&1 &
  server=$!
  # The demo database is written first; the server is ready once it says it
  # serves. The bound (two minutes) leaves room for a busy machine.
  for _ in $(seq 1 1200); do
    grep -q '^serving' "$data/server.log" && return 0
    if ! kill -0 "$server" 2>/dev/null; then
      wait "$server" 2>/dev/null || true
      echo "run: the cloud server did not start on 127.0.0.1:$port:" >&2
      cat "$data/server.log" >&2
      echo "run: when another program holds port $port, choose another one with QUIL_SERVER_PORT," \
        "e.g. QUIL_SERVER_PORT=8081 bash scripts/run.sh" >&2
      return 1
    fi
    sleep 0.1
  done
  grep -q '^serving' "$data/server.log" && return 0
  echo "run: the cloud server did not answer in time on 127.0.0.1:$port" >&2
  return 1
}

# At the end: the server stops; the demo's folder goes unless QUIL_DEMO_DIR
# named it, and then it is told where it stays.
stop_server_and_data() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  if [[ -z ${QUIL_DEMO_DIR:-} ]]; then
    rm -rf "$data"
  elif [[ -f $data/quil_cloud.db ]]; then
    echo "run: the demo database stays in $data/quil_cloud.db, the server's log in $data/server.log"
  fi
}

main() {
  # A folder named relative to where the command was given.
  if [[ -n ${QUIL_DEMO_DIR:-} && $QUIL_DEMO_DIR != /* ]]; then
    QUIL_DEMO_DIR=$PWD/$QUIL_DEMO_DIR
  fi
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  local port jobs
  port=$(server_port)
  jobs=$(build_jobs)

  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, and the application opens a window" >&2
    exit 1
  fi

  bash scripts/setup.sh

  # Configured once: the build itself runs cmake again whenever a CMakeLists.txt
  # changes, and a change of these options is seen through the stamp.
  local build=build/app
  # In batches, as the test command builds: what it compiles, this compiles.
  local options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIL_BUILD_TESTS=OFF -DQUIL_UNITY_BUILD=ON)
  if [[ ! -f $build/build.ninja || "$(cat "$build/run-options" 2>/dev/null)" != "${options[*]}" ]]; then
    cmake -S . -B "$build" "${options[@]}"
    echo "${options[*]}" >"$build/run-options"
  fi
  cmake --build "$build" -j "$jobs" --target voq_xml quil_cloud_server

  data=$(demo_folder)
  server=
  trap 'stop_server_and_data' EXIT
  start_server "$build/server/quil_cloud_server" "$data" "$port" || exit 1

  QUIL_SERVER_HOST=127.0.0.1 QUIL_SERVER_PORT=$port "$build/app/voq_xml"
}

# `return` works only in a sourced file.
if ! (return 0 2>/dev/null); then
  main "$@"
fi
