#!/usr/bin/env bash
# Sets up the machine, builds the application and the stand-in cloud server
# (Release, in build/app), serves the demo database on 127.0.0.1:8080 and
# opens the application; the server stops when the application closes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, and the application opens a window" >&2
  exit 1
fi

bash scripts/setup.sh

build=build/app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIL_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target voq_xml quil_cloud_server

data=$(mktemp -d)
"$build/server/quil_cloud_server" --demo --db "$data/quil_cloud.db" --listen 127.0.0.1 --port 8080 \
  >"$data/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$data"' EXIT

# The demo database is written first; the application starts once the server listens.
for _ in $(seq 1 300); do
  grep -q '^serving' "$data/server.log" && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run: the cloud server did not start:" >&2
    cat "$data/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q '^serving' "$data/server.log" || { echo "run: the cloud server did not answer in time" >&2; exit 1; }

QUIL_SERVER_HOST=127.0.0.1 QUIL_SERVER_PORT=8080 "$build/app/voq_xml"
