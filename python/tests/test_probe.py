import json
import os
import subprocess
import threading
import time

import pytest

import tarnmetadata
from conftest import tarnprobe_json, tool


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


@pytest.fixture(scope="module")
def many_records(tmp_path_factory):
    """A file of 2,000 records: a probe long enough that its parse, not Python, is the work."""
    folder = tmp_path_factory.mktemp("records")
    records = [{"type": 1, "language": "eng", "text": "The title"}]
    records += [{"type": 1000, "language": "eng", "text": f"Note {i}"} for i in range(2000)]
    manifest = folder / "many.json"
    manifest.write_text(json.dumps({"tracks": [{}], "metadata": records}))
    path = folder / "many.tarn"
    subprocess.run([tool("tarnmake"), str(manifest), "-o", str(path)], check=True)
    return str(path)


def test_threads_probe_in_parallel(many_records):
    """The GIL is released while the library parses: 8 threads beat one thread doing it all.
    (Converting the report to a dictionary needs the GIL, about a sixth of a probe.)"""
    if (os.cpu_count() or 1) < 2:
        pytest.skip("one CPU")
    per_thread = 25

    def work():
        for _ in range(per_thread):
            tarnmetadata.probe(many_records, language="en")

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

    # The best of two of each, so that a moment of load on the machine decides nothing.
    sequential = min(one_thread() for _ in range(2))
    parallel = min(eight_threads() for _ in range(2))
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
