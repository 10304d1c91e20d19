import os
import threading
import time

import pytest

import tarnmetadata
from conftest import tarnprobe_json


@pytest.mark.parametrize("options", [{}, {"language": "fr"}, {"all_tracks": True},
                                     {"language": "none"}])
def test_probe_equals_the_tools_json_for_the_demo(demo, options):
    flags = []
    if "language" in options:
        flags += ["--language", options["language"]]
    if options.get("all_tracks"):
        flags.append("--all-tracks")
    assert tarnmetadata.probe(demo, **options) == tarnprobe_json(demo, *flags)


def test_probe_equals_the_tools_json_for_an_ffmpeg_file(ffmpeg_file):
    report = tarnmetadata.probe(ffmpeg_file)
    assert report == tarnprobe_json(ffmpeg_file)
    assert report["accepted"] is False


def test_probe_of_a_missing_file_reports_it_unreadable(tmp_path):
    report = tarnmetadata.probe(str(tmp_path / "missing.tarn"))
    assert report["accepted"] is False
    assert report == tarnprobe_json(str(tmp_path / "missing.tarn"))


def test_threads_probe_in_parallel(demo):
    """The GIL is released while the library parses: 8 threads beat one thread doing it all."""
    if (os.cpu_count() or 1) < 2:
        pytest.skip("one CPU")
    per_thread = 300

    def work():
        for _ in range(per_thread):
            tarnmetadata.probe(demo, language="en")

    def one_thread():
        start = time.perf_counter()
        for _ in range(8):
            work()
        return time.perf_counter() - start

    def eight_threads():
        threads = [threading.Thread(target=work) for _ in range(8)]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return time.perf_counter() - start

    # The best of three of each, so that a moment of load on the machine decides nothing.
    sequential = min(one_thread() for _ in range(3))
    parallel = min(eight_threads() for _ in range(3))
    assert parallel < sequential, (sequential, parallel)


def test_threads_with_different_languages_get_their_own(demo):
    results = {}

    def work(language):
        results[language] = [tarnmetadata.probe(demo, language=language)["keys"]["title"]
                             for _ in range(40)]

    threads = [threading.Thread(target=work, args=(code,)) for code in ("en", "fr")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert set(results["en"]) == {tarnmetadata.probe(demo, language="en")["keys"]["title"]}
    assert set(results["fr"]) == {tarnmetadata.probe(demo, language="fr")["keys"]["title"]}
    assert results["en"][0] != results["fr"][0]
