"""Golden frames of the unit tests: tests/SUITE/golden/NAME.hex beside NAME.xml.

NAME.hex holds one frame as hex digits (blanks and line breaks between them
are free), a '#' starts a comment that runs to the end of its line, and two
optional lines give the DecodeFlags:
    kind N            capture header kind (default 4, none)
    trailer-mode N    TrailerMode (default 0)
NAME.xml is the whole text WLAN_Decode writes for that frame.
"""
import glob
import os

DEFAULT_KIND = 4


def golden_files(repo):
    """The .hex files of every suite, in path order."""
    return sorted(glob.glob(os.path.join(repo, "tests", "*", "golden", "*.hex")))


def read_hex(path):
    """(DecodeFlags, frame bytes) of a .hex file."""
    kind, trailer_mode, digits = DEFAULT_KIND, 0, []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            key, _, value = line.partition(" ")
            if key == "kind":
                kind = int(value, 0)
            elif key == "trailer-mode":
                trailer_mode = int(value, 0)
            else:
                text = line.replace(" ", "")
                try:
                    bytes.fromhex(text)
                except ValueError:
                    raise ValueError(f"{path}:{number}: not hex: {line}") from None
                digits.append(text)
    return kind | (trailer_mode << 4), bytes.fromhex("".join(digits))
