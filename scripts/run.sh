#!/usr/bin/env bash
# Builds what the game needs (the server, the client and their data files, in
# the optimised configuration) and runs it from its ready-to-run folder
# build/release/dist: the dedicated server on a freshly generated map
# (dist/server_config.ini names no map) and, when a display is available
# ($DISPLAY or $WAYLAND_DISPLAY), the client connected to it once that server
# holds its port (never to another program on that port). Without a display
# the server runs alone. The server keeps the terminal: closing the client
# leaves it running until you type "quit"; a server that quits first ends the
# client with its "connection lost" box, and a server that stops before it
# holds its port (bad settings, the port taken) ends run.sh with no client.
# Usage: scripts/run.sh [server settings file]
#   A relative settings path is taken from the folder run.sh is called in.
#   BKM_JOBS=N builds with N jobs (default: every core).
set -euo pipefail

config=
if [ $# -gt 0 ]; then
  config=$1
  case "$config" in /*) ;; *) config=$PWD/$config ;; esac
  if [ ! -f "$config" ] || [ ! -r "$config" ]; then
    echo "run.sh: the settings file $1 does not exist or cannot be read." >&2
    exit 1
  fi
  if [ ${#config} -gt 259 ]; then
    echo "run.sh: the settings file's path is longer than 259 characters: $config" >&2
    exit 1
  fi
fi

cd "$(dirname "$0")/.."
scripts/deps.sh
# The tests, tools and benchmarks are scripts/test.sh's to build.
scripts/build.sh release server client client_assets
cd build/release/dist
config=${config:-$PWD/server_config.ini}

# The game's port as the server reads it: the last "port" key of section
# [server] (sections and keys in any case, an inline ";" or "#" comment and
# quotes dropped), 32887 without one. A value that is not a port is left as
# it stands: the server refuses it and never holds a port.
port=$(awk '
  /^[[:space:]]*\[/ { s = tolower($0); gsub(/[[:space:]\[\]]/, "", s); sect = s; next }
  sect == "server" && tolower($0) ~ /^[[:space:]]*port[[:space:]]*=/ {
    v = $0; sub(/^[^=]*=/, "", v); sub(/[;#].*/, "", v); gsub(/^[[:space:]]+|[[:space:]]+$/, "", v)
    gsub(/^["\047]|["\047]$/, "", v); p = v
  }
  END { print (p == "" ? 32887 : p) }' "$config" 2>/dev/null || true)
port=${port:-32887}

# The server replaces this shell below, so it keeps this shell's process id.
server_pid=$$
# 0 while that process runs (a zombie has ended).
server_alive() {
  local stat
  stat=$(cat "/proc/$server_pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  case "${stat%% *}" in Z | X | x) return 1 ;; esac
}
# 0 once the server process itself holds UDP port $port: another program on
# that port (a second server, another game) is never taken for it, and a
# server that fails to bind, or is still making its map, holds none.
holds_port() {
  local hex fds inode
  [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || return 1
  hex=$(printf '%04X' "$port")
  fds=$(ls -l "/proc/$server_pid/fd" 2>/dev/null) || return 1
  for inode in $(awk -v p=":$hex" '$2 ~ p "$" { print $10 }' /proc/net/udp /proc/net/udp6 2>/dev/null); do
    [[ $fds == *"socket:[$inode]"* ]] && return 0
  done
  return 1
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: starting the server, then the client against 127.0.0.1:$port once that server holds the port."
  # Waits for as long as the server makes its map or asks its questions, and
  # ends with it: a server that stops before it holds the port starts no client.
  (
    while server_alive; do
      if holds_port; then
        # 16777343 is 127.0.0.1 as the one number the client takes.
        exec ./client "\"bkm://16777343:$port\""
      fi
      sleep 0.2
    done
  ) &
else
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the server alone."
fi
exec ./server "$config"
