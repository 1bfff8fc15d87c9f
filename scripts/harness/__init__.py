"""What the end-to-end tests, the demo and the measuring scripts share: running processes and
waiting on them (processes), the private sound server (sound), pictures (picture), the window's
layout (layout), driving the window (window) on each desktop (desktops); and scripts/demo's session
(demo).

Put scripts/ on sys.path (or PYTHONPATH) to import it. Standard library only, Pillow for pictures
and, on KWin, python3-dbus and python3-gi aside.
"""
