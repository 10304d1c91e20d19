import gc
import json
import os
import random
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


@pytest.fixture(scope="module")
def odd_files(tmp_path_factory, demo):
    """Files whose reports hold what a JSON string escapes or replaces, and muxers' layouts."""
    folder = tmp_path_factory.mktemp("odd")
    demo_bytes = open(demo, "rb").read()
    files = {}
    # Every C0 control, DEL, a quote, a backslash, C1 and line separators, astral characters.
    text = "".join(map(chr, range(1, 32))) + '\x7f"\\/\x85\u2028\U0001F600 \u00e9'
    manifest = json.load(open(os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                                           "demo.json")))
    manifest["metadata"] = [{"type": 1, "language": "eng", "text": text},
                            {"type": 4000, "language": "fra", "text": text}]
    manifest.pop("icons", None)
    manifest.pop("wallpapers", None)
    (folder / "controls.json").write_text(json.dumps(manifest))
    files["controls"] = str(folder / "controls.tarn")
    subprocess.run([tool("tarnmake"), str(folder / "controls.json"), "-o", files["controls"]],
                   check=True, capture_output=True)
    # A handler type that is not UTF-8: two bytes that each become U+FFFD.
    at = demo_bytes.index(b"hdlr") + 12
    files["handler"] = str(folder / "handler.tarn")
    open(files["handler"], "wb").write(demo_bytes[:at] + b"\xff\x80ab" + demo_bytes[at + 4:])
    files["truncated"] = str(folder / "truncated.tarn")
    open(files["truncated"], "wb").write(demo_bytes[:3000])
    files["name \u00e9\u2028\x7f\"\\"] = str(folder / "name \u00e9\u2028\x7f\"\\.tarn")
    open(files["name \u00e9\u2028\x7f\"\\"], "wb").write(demo_bytes)
    lavfi = ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi"]
    video = lavfi + ["-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "mpeg4"]
    for name, command in {
        "fragmented.mp4": video + ["-movflags", "frag_keyframe+empty_moov"],
        "plain.mov": video,
        "six.m4a": lavfi + ["-i", "sine=sample_rate=44100", "-t", "1", "-c:a", "aac", "-ac", "6"],
    }.items():
        files[name] = str(folder / name)
        subprocess.run(command + [files[name]], check=True)
    return files


@pytest.mark.parametrize("name", ["controls", "handler", "truncated", "name \u00e9\u2028\x7f\"\\",
                                  "fragmented.mp4", "plain.mov", "six.m4a"])
def test_probe_equals_the_tools_json_for_odd_and_muxed_files(odd_files, name):
    for options, flags in (({}, []), ({"all_tracks": True}, ["--all-tracks"])):
        assert tarnmetadata.probe(odd_files[name], **options) == \
            tarnprobe_json(odd_files[name], *flags), (name, options)


def test_the_odd_files_hold_what_they_are_made_for(odd_files):
    assert tarnmetadata.probe(odd_files["handler"])["tracks"][0]["handler"] == "\ufffd\ufffdab"
    texts = [r["text"] for r in tarnmetadata.probe(odd_files["controls"])["movie"]["metadata"]]
    assert texts[0] == texts[1] and "\x01" in texts[0] and "\u2028" in texts[0]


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
    (Making the report's dictionary needs the GIL: nearly half of a probe of this file.)"""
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


def test_probes_on_many_threads_equal_those_of_one_thread(demo, odd_files):
    """Every thread gathers its own events and waits its turn for the GIL: each report is the
    one a single thread makes, member order and types included (repr shows both)."""
    paths = [demo] + sorted(odd_files.values())
    expected = {path: repr(tarnmetadata.probe(path, language="en")) for path in paths}
    wrong = []

    def work(seed):
        order = paths * 15
        random.Random(seed).shuffle(order)
        for path in order:
            if repr(tarnmetadata.probe(path, language="en")) != expected[path]:
                wrong.append(path)

    threads = [threading.Thread(target=work, args=(seed,)) for seed in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not wrong, sorted(set(wrong))


def test_a_probe_from_a_collection_while_a_report_is_made_leaves_both_whole(demo, odd_files):
    """The garbage collector may run while a report's dicts are made, and its callbacks (or
    finalizers) may probe another file on the same thread."""
    other = odd_files["controls"]
    expected = repr(tarnmetadata.probe(demo, language="en"))
    expected_other = repr(tarnmetadata.probe(other, language="en"))
    inner = []

    def probe_during_collection(phase, info):
        if phase == "start" and len(inner) < 50:
            at = len(inner)
            inner.append(None)  # counted before the probe, which may collect too
            inner[at] = repr(tarnmetadata.probe(other, language="en"))

    # Dicts and lists made from CPython's free lists count for no collection: these empty them,
    # and the reports are kept until the end, so that each report's dicts are new ones.
    drained = [{} for _ in range(200)] + [[] for _ in range(200)]
    threshold = gc.get_threshold()
    gc.callbacks.append(probe_during_collection)
    gc.set_threshold(5)
    try:
        outer = [tarnmetadata.probe(demo, language="en") for _ in range(20)]
    finally:
        gc.set_threshold(*threshold)
        gc.callbacks.remove(probe_during_collection)
    del drained
    assert inner, "no collection ran during the probes"
    assert {repr(report) for report in outer} == {expected}
    assert set(inner) == {expected_other}
