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
