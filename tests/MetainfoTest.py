#!/usr/bin/env python3
"""The software centre's description, as the release's AppStream validates it.

Usage: MetainfoTest.py METAINFO

appstreamcli (0.16 on Debian 12, 1.0 on Debian 13) reports no error, and no warning but those
README.md explains; its notes and pedantic hints are left to the reader.
"""

import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
from readme_explained import unexplained  # noqa: E402


def main() -> int:
    done = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color", sys.argv[1]],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    print(done.stdout + done.stderr, end="")
    # "E: id:line: tag ..." or "W: id:line: tag ..."; the line is "~" for the whole file.
    found = re.findall(r"(?m)^([EW]): \S+: (\S+)", done.stdout)
    problems = [f"error {tag}" for kind, tag in found if kind == "E"]
    problems += [f"warning {tag} is not explained in README.md"
                 for tag in unexplained(tag for kind, tag in found if kind == "W")]
    if done.returncode != 0 and not found:
        problems.append(f"appstreamcli failed ({done.returncode})")
    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
