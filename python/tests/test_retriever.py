import os
import struct
import subprocess
import zlib

import pytest

import tarnmetadata
from conftest import tool


def test_keys_by_name_and_number_agree_with_probe(demo):
    retriever = tarnmetadata.Retriever(language="fr")
    retriever.set_data_source(demo)
    keys = retriever.keys()
    assert keys == tarnmetadata.probe(demo, language="fr")["keys"]
    assert retriever.extract_metadata("title") == retriever.extract_metadata(7) == keys["title"]
    assert retriever.extract_metadata(999) is None
    with pytest.raises(KeyError):
        retriever.extract_metadata("no-such-key")


def test_a_window_answers_as_the_file(demo, tmp_path):
    data = open(demo, "rb").read()
    padded = tmp_path / "padded.bin"
    padded.write_bytes(b"\0" * 4096 + data + b"\0" * 100)
    by_path = tarnmetadata.Retriever(language="en")
    by_path.set_data_source(demo)
    by_window = tarnmetadata.Retriever(language="en")
    with open(padded, "rb") as f:
        by_window.set_data_source(f.fileno(), 4096, len(data))
    assert by_window.keys() == by_path.keys()
    assert by_window.duration() == by_path.duration()


def test_tarn_queries(demo):
    retriever = tarnmetadata.Retriever(language="en")
    retriever.set_data_source(demo)
    report = tarnmetadata.probe(demo, language="en")
    titles = [r for r in report["movie"]["metadata"] if r["type"] == 1]
    assert retriever.texts(1) == [r["text"] for r in titles]
    assert retriever.languages(1) == [r["language"] for r in titles]
    assert retriever.creation_time() == report["movie"]["creation_time"]
    duration = retriever.duration()
    assert duration == tarnmetadata.MovieDuration(report["movie"]["duration"],
                                                  report["movie"]["timescale"])
    assert duration.seconds == duration.duration / duration.timescale
    defaults = report["default_tracks"]
    assert retriever.default_tracks() == tarnmetadata.DefaultTracks(defaults["audio"],
                                                                    defaults["graphics"])
    assert retriever.track_count() == int(report["keys"]["num_tracks"])
    assert retriever.icon_artworks(0)[0].startswith(b"\x89PNG")


def test_the_icon_as_pixels_and_as_png(demo, tmp_path):
    retriever = tarnmetadata.Retriever(language="en")
    retriever.set_data_source(demo)
    icon = retriever.icon_rgb565()
    width, height, pixels = icon
    assert (icon.width, icon.height, icon.data) == (width, height, pixels)
    assert width * height >= 19200
    assert len(pixels) == width * height * 2
    # The frame's own pixels, not a copy of them.
    assert isinstance(pixels, memoryview) and pixels.readonly
    png = tarnmetadata.icon_png(retriever)
    assert png.startswith(b"\x89PNG\r\n\x1a\n")
    assert struct.unpack(">II", png[16:24]) == (width, height)
    # The channels widened by bit replication, as tarnprobe --icon writes them: the same bytes.
    raw = zlib.decompress(png[png.index(b"IDAT") + 4:])
    first = struct.unpack("=H", pixels[:2])[0]
    r, g, b = first >> 11, (first >> 5) & 0x3F, first & 0x1F
    assert raw[1:4] == bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)))
    written = tmp_path / "icon.png"
    subprocess.run([tool("tarnprobe"), "--language", "en", "--icon", str(written), demo],
                   check=True, capture_output=True)
    assert written.read_bytes() == png


def test_a_refused_file_raises_with_its_code(ffmpeg_file, tmp_path):
    retriever = tarnmetadata.Retriever()
    with pytest.raises(tarnmetadata.TarnError) as refused:
        retriever.set_data_source(ffmpeg_file)
    assert refused.value.code == 95
    assert refused.value.name
    assert retriever.keys()["title"] is None
    with pytest.raises(FileNotFoundError):
        retriever.set_data_source(str(tmp_path / "missing.tarn"))
    with pytest.raises(IsADirectoryError):
        retriever.set_data_source(str(tmp_path))


def open_descriptors_on(path):
    folder = "/proc/self/fd"
    found = 0
    for fd in os.listdir(folder):
        try:
            found += os.path.realpath(os.readlink(os.path.join(folder, fd))) == os.path.realpath(path)
        except OSError:
            pass
    return found


def test_the_context_manager_closes_the_file_and_the_retriever_stays_usable(demo):
    with tarnmetadata.Retriever(language="en") as retriever:
        retriever.set_data_source(demo)
        assert open_descriptors_on(demo) == 1
        icon = retriever.icon_rgb565()
    assert open_descriptors_on(demo) == 0
    assert retriever.keys() == tarnmetadata.Retriever(language="en").keys()
    assert len(icon.data) == icon.width * icon.height * 2  # the icon outlives the file
    retriever.set_data_source(demo)
    assert retriever.extract_metadata("title") == "The Tarn Demo"
