"""What every generator here does with its text: writes its committed file, or with --check
only compares and exits 1 when the file is not what the generator writes today."""

import pathlib
import sys


def write_or_check(output: pathlib.Path, text: str) -> int:
    if sys.argv[1:] == ["--check"]:
        if output.read_text(encoding="utf-8") != text:
            print(f"{output} is not what {sys.argv[0]} writes; run it again", file=sys.stderr)
            return 1
        return 0
    output.write_text(text, encoding="utf-8")
    return 0
