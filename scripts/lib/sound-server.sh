# shellcheck shell=bash disable=SC2154 # script_name is common.sh's
# What scripts/with-soundserver and scripts/with-pipewire share in setting up a private sound
# server: the user's settings cleared, a fresh runtime directory, clients that reach only the
# private server, the wait for it to answer and its log when it does not start. Sourced, not run,
# after common.sh (whose script_name it uses); the caller sets `set -euo pipefail`.

# clear_user_sound_settings [NAME...]: unsets the variables by which the user's PulseAudio server
# would steer our clients or daemons, and the NAMEs.
clear_user_sound_settings() {
    unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CONFIG_PATH PULSE_COOKIE \
        PULSE_CLIENTCONFIG PULSE_SINK PULSE_SOURCE PULSE_PROP PULSE_LATENCY_MSEC "$@"
}

# make_runtime_dir NAME: creates and prints a fresh directory /tmp/tonvale-NAME.XXXXXX. Under /tmp,
# not $TMPDIR: socket paths must stay within the 108 bytes of a unix socket address.
make_runtime_dir() {
    mktemp -d "/tmp/tonvale-$1.XXXXXX"
}

# write_client_config DIR [LINE...]: exports PULSE_CLIENTCONFIG as DIR/client.conf and writes it:
# clients reach only the server they are given, never one found on an X display, never a spawned
# default daemon; each LINE follows.
write_client_config() {
    export PULSE_CLIENTCONFIG=$1/client.conf
    shift
    printf '%s\n' 'autospawn = no' 'auto-connect-display = no' 'auto-connect-localhost = no' "$@" \
        >"$PULSE_CLIENTCONFIG"
}

# pulse_server_answers: true once the PulseAudio protocol server answers `pactl info`, false if it
# has not within 10 s.
pulse_server_answers() {
    wait_until 100 pactl info
}

# start_failed WHAT LOG: WHAT did not start; shows LOG and exits 1.
start_failed() {
    echo "$script_name: $1 did not start; its log:" >&2
    sed 's/^/  /' "$2" >&2 2>/dev/null || true
    exit 1
}
