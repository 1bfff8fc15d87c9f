# shellcheck shell=bash
# What scripts/bench and scripts/lib/display-cost read off a running program. Sourced, not run.

# cpu_ticks PID: user and system time of the whole process so far, in clock ticks.
cpu_ticks() {
    local stat fields
    stat=$(<"/proc/$1/stat")
    read -r -a fields <<<"${stat##*) }" # the fields after the command name, from the state on
    echo $((fields[11] + fields[12]))
}

# capturing PID: the sound server has a record stream of process PID.
capturing() {
    pactl list source-outputs 2>/dev/null | grep -q "application.process.id = \"$1\""
}

# thread_wake_ups PID: voluntary context switches so far (how often a thread slept and woke) of
# the process's UI thread (the one whose id is PID), its libpulse capture thread ("pulse-capture")
# and its other threads together, as "ui capture other".
thread_wake_ups() {
    local task ui=0 capture=0 other=0 switches
    for task in /proc/"$1"/task/*; do
        switches=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$task/status" 2>/dev/null) || continue
        if [[ ${task##*/} == "$1" ]]; then
            ui=$switches
        elif [[ $(<"$task/comm") == pulse-capture ]]; then
            capture=$((capture + switches))
        else
            other=$((other + switches))
        fi
    done
    echo "$ui $capture $other"
}
