"""The types of what Retriever answers, and the error of a refused file."""
from typing import NamedTuple


class TarnError(Exception):
    """A file the library refused. ``code`` is the parser's result code (95: no movie or
    profile atom, for a file that is not a Tarn file) and ``name`` its name."""

    def __init__(self, message, code=0, name="unknown"):
        super().__init__(message)
        self.code = code
        self.name = name


class Icon(NamedTuple):
    """The decoded icon: ``width`` x ``height`` pixels of RGB 5-6-5 in the host's byte order,
    row after row of ``width * 2`` bytes. ``data`` is a read-only memoryview of the decoded
    frame itself, which lives as long as the view does."""

    width: int
    height: int
    data: memoryview


class MovieDuration(NamedTuple):
    """The movie's duration, in ``timescale`` units a second."""

    duration: int
    timescale: int

    @property
    def seconds(self):
        """The duration in seconds (0.0 for a timescale of 0)."""
        return self.duration / self.timescale if self.timescale else 0.0


class DefaultTracks(NamedTuple):
    """The track IDs of the default audio track (-1: none) and of the default graphics track
    (-1: none; -2: none of them is enabled)."""

    audio: int
    graphics: int
