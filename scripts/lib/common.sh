# shellcheck shell=bash
# Shared helpers for the scripts in scripts/: messages, waiting, and the repository's location.
# Sourced, not run; the caller sets `set -euo pipefail`.

script_name=${0##*/}
# shellcheck disable=SC2034 # for the scripts that source this file
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# die MESSAGE: one line on stderr, then exit 1.
die() {
    echo "$script_name: $*" >&2
    exit 1
}

# need_commands PACKAGE COMMAND...: stop with one line naming the package when a command is missing.
need_commands() {
    local package=$1 cmd
    shift
    for cmd in "$@"; do
        command -v "$cmd" >/dev/null 2>&1 ||
            die "'$cmd' not found: install $package (scripts/deps --test does)"
    done
}

# wait_until TENTHS COMMAND...: retry COMMAND every 0.1 s, at most TENTHS times.
wait_until() {
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# has_exited PID: true once the process is gone or only a zombie waiting to be reaped.
has_exited() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == Z ]]
}

# exit_with CLEANUP: CLEANUP runs on any exit of the script; SIGHUP, SIGINT and SIGTERM make it
# exit with 128 plus the signal's number.
exit_with() {
    # shellcheck disable=SC2064 # CLEANUP is what runs
    trap "$1" EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# stop_process PID: TERM, up to 2 s of grace, then KILL; reaps it when it is our child.
stop_process() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    wait_until 20 has_exited "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
