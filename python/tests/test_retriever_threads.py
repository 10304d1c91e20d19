"""One Retriever shared by threads: every method against every other, files replaced under the
queries. A query must see a whole tree (the one before or the one after), never a tree being
replaced."""
import random
import threading

import pytest

import tarnmetadata

TOTAL_CALLS = 100_000


def mixed_calls(demo, refused):
    """Every method of Retriever, with its check of what it may answer."""

    def set_demo(r):
        r.set_data_source(demo)

    def set_refused(r):
        with pytest.raises(tarnmetadata.TarnError):
            r.set_data_source(refused)

    def set_window(r):
        with open(demo, "rb") as f:
            r.set_data_source(f.fileno(), 0, -1)

    def title(r):
        assert r.extract_metadata("title") in (None, "The Tarn Demo")

    def keys(r):
        assert r.keys()["mimetype"] in (None, "video/vnd.brevan.qvf")

    def icon(r):
        found = r.icon_rgb565()
        assert found is None or len(found.data) == found.width * found.height * 2

    def texts(r):
        assert r.texts(1) in ([], ["The Tarn Demo", "La démo Tarn", "ターンのデモ"])
        assert r.languages(1) in ([], ["eng", "fra", "jpn"])

    def artworks(r):
        for art in r.icon_artworks(0) + r.wallpaper_artworks(0):
            assert art.startswith(b"\x89PNG")

    def numbers(r):
        r.binary(1)
        r.track_count()
        r.default_tracks()
        r.creation_time()
        duration = r.duration()
        assert duration is None or duration.timescale > 0

    return [set_demo, set_refused, set_window, title, keys, icon, texts, artworks, numbers,
            lambda r: r.close()]


@pytest.mark.parametrize("threads", [2, 8])
def test_threads_sharing_a_retriever_survive_every_mix(demo, ffmpeg_file, threads):
    retriever = tarnmetadata.Retriever(language="en")
    calls = mixed_calls(demo, ffmpeg_file)
    failures = []

    def work(seed):
        pick = random.Random(seed)
        try:
            for _ in range(TOTAL_CALLS // threads):
                pick.choice(calls)(retriever)
        except BaseException as failure:  # reported by the main thread
            failures.append(failure)

    workers = [threading.Thread(target=work, args=(seed,)) for seed in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert not failures, failures[0]
    retriever.set_data_source(demo)
    assert retriever.extract_metadata("title") == "The Tarn Demo"
