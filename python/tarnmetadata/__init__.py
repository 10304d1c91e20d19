"""Reads the metadata of Tarn video files.

probe(path, language=None, all_tracks=False) returns the report of `tarnprobe -f json` for one
file as a dictionary. Retriever gives the library's queries one by one, with results as
Icon, MovieDuration and DefaultTracks; a refused file raises TarnError. language=None takes
the shell's language (LC_ALL, LC_MESSAGES, LANG), or English when the locale names none;
"none" asks for no device language. Paths may be str, bytes or os.PathLike.
"""
from ._results import DefaultTracks, Icon, MovieDuration, TarnError
from ._tarnmetadata import Retriever, __version__, _icon_png, probe

__all__ = ["DefaultTracks", "Icon", "MovieDuration", "Retriever", "TarnError", "__version__",
           "icon_png", "probe"]


def icon_png(retriever):
    """The retriever's icon as PNG bytes, or None when the file has no icon that decodes: the
    bytes `tarnprobe --icon` writes."""
    icon = retriever.icon_rgb565()
    if icon is None:
        return None
    return _icon_png(*icon)
