"""README.md's list of the checkers' warnings that the project cannot mend, one line each as
"- `tag`: why"; the package's and the metainfo's tests accept those warnings and no others."""

import os
import re

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")


def unexplained(tags) -> list:
    """The tags of `tags` that README.md's list does not explain, in their order."""
    with open(README, encoding="utf-8") as file:
        text = file.read()
    return [tag for tag in tags if not re.search(rf"(?m)^- `{re.escape(tag)}`: \S", text)]
