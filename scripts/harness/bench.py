"""scripts/bench: the benchmark programs, then what a user pays on each sound server, what the
desktops cost (X11 against Wayland among them), memory and start-up; or builds compared, or one of
the measurements alone. Each measurement that needs a private sound server and display runs bench
again inside the wrappers that give it them (bench --inside MEASUREMENT ...)."""

import os
import re
import subprocess
import sys
import tempfile

from . import desktop_cost, memory_cost, server_cost
from .metering import REPO_ROOT, load, need

BUILD = "build-bench"
BENCHMARKS = ["bench_VuMeter", "bench_Pictures", "bench_CapturePath", "bench_Canvas"]
PATH_GOAL_NS = 42670  # 0.1 % of a buffer's time, for the whole per-buffer path
PROGRAM = os.path.join(REPO_ROOT, BUILD, "src", "tonvale")

# What runs inside the wrappers, by name: each takes its arguments as strings.
INSIDE = {"server": server_cost.measure_server, "compare": server_cost.compare_server,
          "desktop": desktop_cost.measure, "memory": memory_cost.measure}


def build() -> None:
    """The program and the benchmarks, optimised with debug information."""
    os.makedirs(BUILD, exist_ok=True)
    log_path = os.path.join(BUILD, "build.log")
    with open(log_path, "w") as log:
        for command in (["cmake", "-S", ".", "-B", BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                         "-DTONVALE_BENCH=ON"],
                        ["cmake", "--build", BUILD, f"-j{os.cpu_count()}", "--target", "tonvale",
                         *BENCHMARKS]):
            if subprocess.run(command, stdout=log, stderr=subprocess.STDOUT).returncode != 0:
                with open(log_path) as written:
                    sys.stderr.write("".join(written.readlines()[-30:]))
                sys.exit(f"bench: the build failed; its log is in {log_path}")


def run_benchmarks() -> None:
    """Each benchmark program's medians of 5 runs, the window's whole path against its goal."""
    environment = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    for benchmark in BENCHMARKS:
        done = subprocess.run([os.path.join(BUILD, "bench", benchmark),
                               "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                              env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, check=False)
        for line in done.stdout.splitlines():
            if not re.match(r"Benchmark|-+$|.*_median ", line):
                continue
            line = re.sub(r"Iterations$", "   Runs", line.replace("_median ", " ", 1))
            fields = line.split()
            over = fields[0].startswith("BM_CapturePath") and float(fields[3]) > PATH_GOAL_NS
            print(line + ("  over the goal" if over else ""))


def measure(seconds: int) -> int:
    """bench [SECONDS]: everything, SECONDS per measurement."""
    os.chdir(REPO_ROOT)
    subprocess.run(["scripts/deps", "--test"], check=True)
    need({"sox", "xdotool", "cava"})
    print("== build (build-bench)", flush=True)
    build()
    print(f"\n== benchmarks: time per buffer (per iteration), median of 5 runs; load {load()}")
    print(f"   goal: the window's whole path (BM_CapturePath) under {PATH_GOAL_NS} ns, 0.1 % of a "
          "buffer's 42.67 ms", flush=True)
    run_benchmarks()
    print(f"\n== what a user pays, {seconds} s per measurement; load {load()}", flush=True)
    with tempfile.NamedTemporaryFile(prefix="tonvale-bench-table.") as table:
        server_cost.pays(table.name, PROGRAM, seconds)
        print()
        server_cost.print_pays(table.name)
    print(f"\n== the program alone on X11 (Xvfb) and on Wayland (sway), and the whole desktop: the "
          f"program against cava in a terminal, with the compositor's work, {seconds} s each, "
          "three rounds, PulseAudio", flush=True)
    failed = desktop_cost.main([PROGRAM, str(seconds)])
    print("\n== start-up and memory: metering with no file opened, and once a file has played "
          "(PulseAudio, X11)", flush=True)
    return memory_cost.main([PROGRAM]) or failed


def main(usage: str) -> int:
    """scripts/bench's command line; usage: its lines."""
    sys.stdout.reconfigure(line_buffering=True)  # each figure shows as it comes
    arguments = sys.argv[1:]
    command = arguments[0] if arguments else ""
    if command == "--inside":
        INSIDE[arguments[1]](*arguments[2:])
        return 0
    if command == "desktop-cost":
        return desktop_cost.main(arguments[1:])
    if command == "memory-cost":
        return memory_cost.main(arguments[1:])
    if command == "--compare":
        if len(arguments) < 4 or not all(a.isdigit() and int(a) > 0 for a in arguments[1:3]):
            sys.exit(usage)
        os.chdir(REPO_ROOT)  # the programs' paths are from the repository's root
        need({"sox", "xdotool"})
        return server_cost.compare(int(arguments[1]), int(arguments[2]), arguments[3:])
    if len(arguments) > 1 or not (command or "20").isdigit() or int(command or 20) == 0:
        sys.exit(usage)
    return measure(int(command or 20))
