"""What the end-to-end tests, the demo and the measuring scripts share: running processes and
waiting on them (processes), the private sound server (sound), pictures (picture), the window's
layout (layout), driving the window (window) on each desktop (desktops); scripts/demo's session
(demo); CPU time and wake-ups read from /proc (cpu), and the measurements scripts/bench runs
(bench: server_cost, desktop_cost and memory_cost, on what metering shares).

Put scripts/ on sys.path (or PYTHONPATH) to import it. Standard library only, Pillow for pictures
and, on KWin, python3-dbus and python3-gi aside.
"""
