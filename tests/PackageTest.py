#!/usr/bin/env python3
"""The Debian package, built and checked as a user would get it.

Usage: PackageTest.py VERSION DIR

Builds the package with scripts/package into DIR and checks it: lintian reports no error and only
warnings that README.md explains; it holds the program, the desktop entry with its action, the
metainfo, the icons, the manual page and the copyright file, and nothing else; its dependencies
come from the libraries, name the two loaded at run time and no sound server, and apt finds them all
in this system's release; its version is VERSION, the project's; and the program unpacked from it
answers --version and --help with no display.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
from readme_explained import unexplained  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

FILES = {
    "usr/bin/tonvale",
    "usr/share/applications/org.tonvale.Tonvale.desktop",
    "usr/share/doc/tonvale/changelog.gz",
    "usr/share/doc/tonvale/copyright",
    "usr/share/icons/hicolor/48x48/apps/org.tonvale.Tonvale.png",
    "usr/share/icons/hicolor/scalable/apps/org.tonvale.Tonvale.svg",
    "usr/share/man/man1/tonvale.1.gz",
    "usr/share/metainfo/org.tonvale.Tonvale.metainfo.xml",
}
# What a file of the package must say: (file, pattern).
CONTENTS = [
    ("usr/share/applications/org.tonvale.Tonvale.desktop",
     r"(?m)^\[Desktop Action monitor\]\nName=Meter what plays\nExec=tonvale --monitor$"),
    ("usr/share/metainfo/org.tonvale.Tonvale.metainfo.xml",
     r"<project_license>GPL-3\.0-or-later</project_license>"),
    ("usr/share/doc/tonvale/copyright", r"(?m)^Files: \*\n.*\nLicense: GPL-3\+$"),
    ("usr/share/doc/tonvale/copyright", r"(?m)^Files: resources/fonts/\*$"),
]
# Libraries whose packages dpkg-shlibdeps must have found (names vary by release: t64).
LIBRARIES = [r"libqt6widgets6", r"libpulse0", r"libasound2"]
# What the program loads at run time, which dpkg-shlibdeps cannot see: named in debian/control.
LOADED = ["libmpv2", "qt6-wayland"]
SOUND_SERVERS = {"pulseaudio", "pipewire-pulse"}


def run(*command: str, **options) -> subprocess.CompletedProcess:
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          **options)


def read_text(path: str) -> str:
    with open(path, encoding="utf-8") as file:
        return file.read()


def build(out: str) -> str:
    done = subprocess.run([os.path.join(ROOT, "scripts", "package"), out],
                          stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"scripts/package failed with {done.returncode}")
    debs = [name for name in os.listdir(out) if re.fullmatch(r"tonvale_.*\.deb", name)]
    if len(debs) != 1:
        sys.exit(f"expected one package in {out}, found {debs}")
    return os.path.join(out, debs[0])


def lintian_problems(deb: str) -> list:
    """Errors, and warnings README.md does not explain."""
    done = run("lintian", deb)
    print(done.stdout, end="")
    found = re.findall(r"(?m)^([EW]): tonvale[^:]*: (\S+)", done.stdout)
    problems = [f"lintian error {tag}" for kind, tag in found if kind == "E"]
    problems += [f"lintian warning {tag} is not explained in README.md"
                 for tag in unexplained(tag for kind, tag in found if kind == "W")]
    if done.returncode not in (0, 1) or "E:" in done.stderr:
        problems.append(f"lintian failed ({done.returncode}): {done.stderr.strip()}")
    return problems


def file_problems(deb: str) -> list:
    listing = run("dpkg-deb", "-c", deb, check=True).stdout.splitlines()
    # "mode owner size date time ./path[ -> target]"; directories left out.
    files = {line.split(None, 5)[5].split(" -> ")[0].removeprefix("./")
             for line in listing if not line.startswith("d")}
    problems = [f"missing {path}" for path in sorted(FILES - files)]
    problems += [f"unexpected {path}" for path in sorted(files - FILES)]
    return problems


def dependency_problems(deb: str) -> list:
    fields = run("dpkg-deb", "-f", deb, "Depends", "Recommends", check=True).stdout
    # "Field: name (>= version), name | name, ..." for each field: the names.
    relations = re.sub(r"(?m)^[A-Za-z-]+:|\([^)]*\)|:\S+", "", fields)
    names = {name.strip() for name in re.split(r"[,|\n]", relations) if name.strip()}
    problems = [f"depends on no package of {library}" for library in LIBRARIES
                if not any(re.fullmatch(library + r".*", name) for name in names)]
    problems += [f"does not depend on {package}" for package in LOADED if package not in names]
    problems += [f"names the sound server {name}" for name in sorted(names & SOUND_SERVERS)]
    return problems


def install_problems(deb: str) -> list:
    """apt, asked to install the package on this system, finds every package it depends on in
    this release (simulated: nothing is installed)."""
    done = run("apt-get", "install", "--simulate", "--no-install-recommends", deb)
    if done.returncode == 0:
        return []
    return [f"apt cannot install it here ({done.returncode}): {done.stdout[-800:]}{done.stderr}"]


def program_problems(deb: str, version: str, scratch: str) -> list:
    tree = os.path.join(scratch, "unpacked")
    run("dpkg-deb", "-x", deb, tree, check=True)
    problems = [f"{path} does not say {pattern!r}" for path, pattern in CONTENTS
                if not re.search(pattern, read_text(os.path.join(tree, path)))]
    package_version = run("dpkg-deb", "-f", deb, "Version", check=True).stdout.strip()
    if package_version.rsplit("-", 1)[0] != version:
        problems.append(f"package version {package_version}, project version {version}")
    no_display = {k: v for k, v in os.environ.items()
                  if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    program = os.path.join(tree, "usr", "bin", "tonvale")
    for option, expected in [("--version", re.escape(f"tonvale {version}\n")),
                             ("--help", r"(?s)Usage: .*--monitor.*--source <name>.*")]:
        done = run(program, option, env=no_display, timeout=60)
        if done.returncode != 0 or not re.fullmatch(expected, done.stdout):
            problems.append(f"{option}: exit code {done.returncode}, stdout {done.stdout!r}, "
                            f"stderr {done.stderr!r}")
    return problems


def main() -> int:
    version, out = sys.argv[1], os.path.abspath(sys.argv[2])
    deb = build(out)
    problems = lintian_problems(deb) + file_problems(deb) + dependency_problems(deb)
    problems += install_problems(deb)
    with tempfile.TemporaryDirectory(dir=out) as scratch:
        problems += program_problems(deb, version, scratch)
    for problem in problems:
        print(f"FAIL: {problem}")
    if not problems:
        print(f"ok: {os.path.basename(deb)} builds, passes lintian, holds what it should and runs")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
