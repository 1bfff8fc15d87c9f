# shellcheck shell=bash
# The private PulseAudio daemon of scripts/with-soundserver and its control script: starting and
# stopping it in the runtime directory that XDG_RUNTIME_DIR names. Sourced, not run, after
# common.sh and sound-server.sh; the caller sets `set -euo pipefail` and the clients' environment.
# The daemon's and the keep-alive recorder's pids are kept in files there, so that whichever
# process restarts the daemon, the wrapper's clean-up finds the one that runs.

pulse_dir=$XDG_RUNTIME_DIR

# pulse_read_pid NAME: the pid kept in NAME.pid, or nothing.
pulse_read_pid() {
    cat "$pulse_dir/$1.pid" 2>/dev/null || true
}

# pulse_start: starts the daemon (a 48 kHz null sink as the default sink, its monitor as the
# default source) and the keep-alive recorder; returns once the daemon answers, 1 if it never does.
pulse_start() {
    local disable_shm
    case ${TONVALE_SOUND_SERVER_SHM:-no} in
    yes) disable_shm=no ;;
    no) disable_shm=yes ;;
    *) die "TONVALE_SOUND_SERVER_SHM must be yes or no" ;;
    esac
    cat >"$pulse_dir/pa-null.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=nullsink rate=48000 format=s16le channels=2 sink_properties=device.description=NullSink
set-default-sink nullsink
set-default-source nullsink.monitor
PA
    # Its own configuration, cookie and saved defaults live in the runtime dir, away from the
    # user's ~/.config/pulse. Not daemonised: started by the wrapper, it stays its child, so
    # whoever kills the wrapper's process tree (CTest on a timeout) takes the daemon with it.
    XDG_CONFIG_HOME=$pulse_dir/config PULSE_STATE_PATH=$pulse_dir/state \
        pulseaudio --daemonize=no --exit-idle-time=-1 --fail=yes --disable-shm=$disable_shm -n \
        -F "$pulse_dir/pa-null.pa" --log-target="file:$pulse_dir/pa.log" </dev/null >/dev/null 2>&1 &
    echo $! >"$pulse_dir/daemon.pid"
    disown # no word from bash when a test kills it
    pulse_server_answers || return 1
    # Without a reader the idle null sink renders in blocks of up to 2 s; this keeps it ticking.
    parec --latency-msec=10 -d nullsink.monitor </dev/null >/dev/null 2>&1 &
    echo $! >"$pulse_dir/keepalive.pid"
}

# pulse_kill: SIGKILL, as a crash; returns once the daemon is gone.
pulse_kill() {
    local daemon keepalive
    daemon=$(pulse_read_pid daemon)
    keepalive=$(pulse_read_pid keepalive)
    if [[ -n $daemon ]]; then
        kill -KILL "$daemon" 2>/dev/null || true
        wait_until 100 has_exited "$daemon" || return 1
        # Its pid file stays; should nobody reap it, the zombie would pass for a running daemon.
        rm -f "$pulse_dir/pulse/pid"
    fi
    [[ -z $keepalive ]] || stop_process "$keepalive"
}

# pulse_stop: ends the daemon that runs, if any, and the keep-alive recorder.
pulse_stop() {
    local daemon keepalive
    daemon=$(pulse_read_pid daemon)
    keepalive=$(pulse_read_pid keepalive)
    [[ -z $keepalive ]] || stop_process "$keepalive"
    if [[ -n $daemon ]]; then
        kill -CONT "$daemon" 2>/dev/null || true # a stopped daemon cannot end
        pulseaudio -k >/dev/null 2>&1 || true
        wait_until 30 has_exited "$daemon" || true
        stop_process "$daemon"
    fi
}
