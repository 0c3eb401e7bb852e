"""The package's type hints as a user's checker sees them: `mypy --strict`
on a script that calls every public function (tests/typing/user_script.py)
passes, and the hints name the types the calls return."""

from __future__ import annotations

import os
import shutil
import subprocess
import typing

import pytest

import wlandec
from conftest import HERE, PYTHON_DIR

MYPY = shutil.which("mypy")


@pytest.mark.skipif(MYPY is None, reason="mypy is not installed (Debian: mypy; scripts/install-deps)")
def test_a_strictly_checked_user_script_passes(tmp_path):
    # The package is followed as an installed one is: its own lines are not
    # the script's to answer for, its signatures are.
    done = subprocess.run([MYPY, "--strict", "--follow-imports=silent", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), os.path.join(HERE, "typing", "user_script.py")],
                          env=dict(os.environ, MYPYPATH=PYTHON_DIR), capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stdout + done.stderr


def test_hints_name_what_the_calls_return():
    pd = pytest.importorskip("pandas")
    assert typing.get_type_hints(wlandec.frames_table, localns={"pandas": pd})["return"] is pd.DataFrame
    assert typing.get_type_hints(wlandec.stats)["return"] == typing.Dict[str, typing.Any]
    assert typing.get_type_hints(wlandec.open)["return"] is wlandec.Capture
    assert typing.get_type_hints(wlandec.decode)["return"] is wlandec.Decoded
    # No public function of the package is left without its hints.
    for name in wlandec.__all__:
        value = getattr(wlandec, name)
        if callable(value) and not isinstance(value, type):
            hints = typing.get_type_hints(value, localns={"pandas": pd})
            assert "return" in hints, name
