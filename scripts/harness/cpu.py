"""CPU time and wake-ups of processes and of their threads, read from /proc.

CPU time is user plus system time, in clock ticks; a wake-up is a context switch of a thread,
voluntary (it slept and woke) or involuntary (it was preempted and ran again). A Sample holds
what /proc says at one moment about the processes asked for; the difference between two samples,
over the time between them, gives each group's share of one core and its threads' wake-ups per
second. A group is one or more processes, each optionally with its descendants as they are at
the first sample; a process gone meanwhile counts with what it had at the start.
"""

import os
import time
from typing import NamedTuple

from .processes import proc_stat, process_table

HZ = os.sysconf("SC_CLK_TCK")


def ticks(pid: int) -> int:
    """User and system time of the whole process so far, every thread's, in clock ticks."""
    fields = proc_stat(pid)
    return int(fields[12]) + int(fields[13])


def processes() -> dict:
    """Every process's parent by pid."""
    return {pid: parent for pid, (_, parent) in process_table().items()}


def tree(root: int, parents: dict) -> set:
    """root and its descendants among parents (processes()), but not this process nor what it
    started: a compositor may be the parent of the command its wrapper runs."""
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    found, pending = set(), [root]
    while pending:
        pid = pending.pop()
        if pid in parents and pid != os.getpid():
            found.add(pid)
            pending += children.get(pid, [])
    return found


def switches(pid: int, names: tuple = ()) -> list:
    """Context switches so far of the process's threads: its main thread's, then those of its
    threads named each of names together, then its other threads' together."""
    counts = [0] * (len(names) + 2)
    for tid in os.listdir(f"/proc/{pid}/task"):
        task = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{task}/comm") as comm:
                name = comm.read().strip()
            with open(f"{task}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            continue  # ended meanwhile
        switched = int(fields["voluntary_ctxt_switches"]) + int(
            fields["nonvoluntary_ctxt_switches"])
        if int(tid) == pid:
            counts[0] += switched
        elif name in names:
            counts[1 + names.index(name)] += switched
        else:
            counts[-1] += switched
    return counts


class Sample(NamedTuple):
    """The CPU time of each group's processes and the threads' context switches of the processes
    watched, at one moment."""

    time: float  # time.monotonic()
    ticks: dict  # by pid, for every process of every group
    switches: dict  # by watched pid: switches(pid, names)

    @classmethod
    def take(cls, groups: list, watched: tuple = (), names: tuple = ()) -> "Sample":
        """groups: sets of pids (tree() gives one with descendants); watched: the processes
        whose threads' wake-ups count, by names as switches() groups them."""
        read = {}
        for pid in set().union(*groups):
            try:
                read[pid] = ticks(pid)
            except OSError:
                pass  # gone meanwhile
        return cls(time.monotonic(), read, {pid: switches(pid, names) for pid in watched})


class Usage(NamedTuple):
    """What the groups and the watched processes used between two samples."""

    shares: list  # each group's share of one core, in per cent
    wake_ups: dict  # by watched pid: its threads' wake-ups per second, as switches() groups them


def used(groups: list, before: Sample, after: Sample) -> Usage:
    elapsed = after.time - before.time
    shares = [100 * sum(after.ticks.get(pid, before.ticks[pid]) - before.ticks[pid]
                        for pid in group if pid in before.ticks) / HZ / elapsed
              for group in groups]
    wake_ups = {pid: [(b - a) / elapsed for a, b in zip(before.switches[pid], counts)]
                for pid, counts in after.switches.items()}
    return Usage(shares, wake_ups)


def over(seconds: float, groups: list, watched: tuple = (), names: tuple = ()) -> Usage:
    """What the groups (sets of pids) and the watched processes' threads use over seconds."""
    groups = [set(group) for group in groups]
    before = Sample.take(groups, watched, names)
    time.sleep(seconds)
    return used(groups, before, Sample.take(groups, watched, names))


def over_trees(seconds: float, roots: list) -> list:
    """The share of one core, in per cent, that each root with its descendants (as they are at
    the start) uses over seconds."""
    parents = processes()
    return over(seconds, [tree(root, parents) for root in roots]).shares
