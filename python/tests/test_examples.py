import csv
import io
import os
import shutil
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")
sys.path.insert(0, EXAMPLES)

import titles_csv  # noqa: E402


def run_example(script, *args):
    """The CSV rows of an example, run as a person runs it: as a program of its own."""
    out = subprocess.run([os.path.join(EXAMPLES, script), *args], capture_output=True,
                         check=True)
    text = out.stdout.decode(errors="surrogateescape")
    return list(csv.reader(io.StringIO(text, newline="")))


@pytest.fixture(scope="module")
def archive(demo, ffmpeg_file, tmp_path_factory):
    """2,000 files in nested folders: demo copies, plain MP4s and a text file to skip."""
    root = tmp_path_factory.mktemp("archive")
    for i in range(2000):
        folder = root / f"{i // 100:02d}"
        folder.mkdir(exist_ok=True)
        source = ffmpeg_file if i % 10 == 0 else demo
        os.link(source, folder / f"clip{i:04d}{'.mp4' if i % 10 == 0 else '.tarn'}")
    (root / "notes.txt").write_text("not a film")
    return str(root)


def test_csv_lists_titles_and_durations(archive, demo):
    rows = run_example("titles_csv.py", archive, "--language", "en")
    assert rows[0] == titles_csv.HEADER
    assert len(rows) == 2001
    demo_rows = [r for r in rows[1:] if r[0].endswith(".tarn")]
    assert {tuple(r[1:]) for r in demo_rows} == {tuple(titles_csv.row(demo, "en")[1:])}
    assert all(r[1] == "no" for r in rows[1:] if r[0].endswith(".mp4"))


def test_dask_scan_gives_the_rows_of_the_single_process_scan(archive):
    pytest.importorskip("distributed")
    single = run_example("titles_csv.py", archive, "--language", "en")
    spread = run_example("titles_dask.py", archive, "--language", "en", "--partitions", "16")
    assert spread == single


def test_csv_lists_names_that_are_not_utf8_as_they_are(demo, tmp_path):
    raw = os.path.join(os.fsencode(tmp_path), b"caf\xe9.tarn")
    shutil.copyfile(demo, raw)
    rows = run_example("titles_csv.py", str(tmp_path), "--language", "en")
    assert rows[1][:3] == [os.fsdecode(raw), "yes", "The Tarn Demo"]
