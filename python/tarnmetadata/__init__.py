"""Reads the metadata of Tarn video files.

probe(path, language=None, all_tracks=False) returns the report of `tarnprobe -f json` for one
file as a dictionary. Retriever gives the library's queries one by one, with results as
Icon, MovieDuration and DefaultTracks; a refused file raises TarnError. language=None takes
the shell's language (LC_ALL, LC_MESSAGES, LANG), or English when the locale names none;
"none" asks for no device language. Paths may be str, bytes or os.PathLike.
"""
from ._results import DefaultTracks, Icon, MovieDuration, TarnError
from ._tarnmetadata import Retriever, __version__, probe

__all__ = ["DefaultTracks", "Icon", "MovieDuration", "Retriever", "TarnError", "__version__",
           "icon_png", "probe"]


def icon_png(retriever):
    """The retriever's icon as PNG bytes, or None when the file has no icon that decodes."""
    import struct
    import zlib

    icon = retriever.icon_rgb565()
    if icon is None:
        return None
    width, height, pixels = icon
    stride = len(pixels) // height
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        row = pixels[y * stride:y * stride + width * 2]
        for (value,) in struct.iter_unpack("=H", row):
            rows += bytes(((value >> 11) << 3, ((value >> 5) & 0x3F) << 2, (value & 0x1F) << 3))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))
