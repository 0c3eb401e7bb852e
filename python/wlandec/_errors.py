"""Exceptions of the wlandec package.

Every error the C libraries report arrives as an exception whose text is the
library's own message. The classes also derive from the built-in exception a
Python programmer would catch for the same trouble (FileNotFoundError for a
missing file, ValueError for a wrong option), so that both spellings work.
"""

from __future__ import annotations

import errno as _errno
import os
from typing import Any, Optional

# Result codes of include/wlandec/capture.h.
OK = 0
END = 1
EUSAGE = -1
EOPEN = -2
ELINK = -3
EDAMAGED = -4
EMEMORY = -5
EBUSY = -7
ENOENT = -8


class Error(Exception):
    """Base class of every error the wlandec package raises.

    ``code`` is the C library's result code (0 when the error was found on
    the Python side) and ``str(error)`` its message.
    """

    code: int = 0

    def __init__(self, message: str, code: int = 0) -> None:
        super().__init__(message)
        self.code = code

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""


class LibraryNotFoundError(Error, OSError):
    """A C library could not be loaded: the text lists every place tried."""

    def __init__(self, message: str) -> None:
        Error.__init__(self, message)


class UsageError(Error, ValueError):
    """An option or argument is wrong (WLANDEC_CAPTURE_EUSAGE)."""


class CaptureError(Error):
    """A capture could not be read; the subclasses say why."""

    def __init__(self, message: str, code: int = EOPEN, path: Optional[str] = None) -> None:
        super().__init__(message, code)
        self.path = path


class CaptureFileNotFoundError(CaptureError, FileNotFoundError):
    """The capture file does not exist (WLANDEC_CAPTURE_ENOENT)."""

    def __init__(self, message: str, path: Optional[str] = None) -> None:
        CaptureError.__init__(self, message, ENOENT, path)
        self.errno = _errno.ENOENT
        self.strerror = message
        self.filename = path


class CapturePermissionError(CaptureError, PermissionError):
    """The capture file exists but may not be read."""

    def __init__(self, message: str, path: Optional[str] = None) -> None:
        CaptureError.__init__(self, message, EOPEN, path)
        self.errno = _errno.EACCES
        self.strerror = message
        self.filename = path


class NotACaptureError(CaptureError):
    """The file cannot be read as a pcap or pcapng capture (an empty file, a
    file cut inside its header, another format)."""


class LinkTypeError(CaptureError):
    """No interface of the capture has a link type the library adapts (raw
    802.11, Radiotap, PPI, AVS); ``kind=`` passes packets unchanged."""


class DamagedCaptureError(CaptureError):
    """The file is damaged at the point the message names.

    Everything before that point was read. ``partial`` holds what the call
    had gathered (a DataFrame for :func:`wlandec.frames_table`, a dict for
    :func:`wlandec.stats`), or None.
    """

    def __init__(self, message: str, path: Optional[str] = None, partial: Any = None) -> None:
        super().__init__(message, EDAMAGED, path)
        self.partial = partial


class CaptureBusyError(CaptureError, RuntimeError):
    """Another call is reading the same capture (WLANDEC_CAPTURE_EBUSY): a
    capture is read by one thread at a time; give each thread its own."""

    def __init__(self, message: str, path: Optional[str] = None) -> None:
        super().__init__(message or "wlandec: another thread is reading this capture; a capture is read by one "
                         "thread at a time", EBUSY, path)


class DamagedCaptureWarning(UserWarning):
    """Issued instead of DamagedCaptureError under ``damaged='warn'``."""


def capture_error(code: int, message: str, path: Optional[str] = None) -> Exception:
    """The exception for a result code of wlandec_capture_open and friends.

    The library tells a missing file (ENOENT) from one it cannot read as a
    capture (EOPEN); of the latter, one that may not be read is told apart
    by looking at it after the library has given up. The library's message
    stays the exception's text either way.
    """
    if code == EUSAGE:
        return UsageError(message, code)
    if code == EMEMORY:
        return MemoryError(message)
    if code == ELINK:
        return LinkTypeError(message, code, path)
    if code == EDAMAGED:
        return DamagedCaptureError(message, path)
    if code == ENOENT:
        return CaptureFileNotFoundError(message, path)
    if code == EBUSY:
        return CaptureBusyError(message, path)
    if code == EOPEN and path is not None and path != "-":
        try:
            os.stat(path)
        except FileNotFoundError:
            return CaptureFileNotFoundError(message, path)  # gone since the library looked
        except PermissionError:
            return CapturePermissionError(message, path)
        except OSError:
            pass
        else:
            if not os.access(path, os.R_OK):
                return CapturePermissionError(message, path)
        return NotACaptureError(message, code, path)
    return CaptureError(message, code, path)
