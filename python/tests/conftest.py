import os
import subprocess

import pytest

TOOLS = os.environ.get("TARN_TOOLS_DIR", "build/default/tools")


def tool(name):
    return os.path.join(TOOLS, name)


@pytest.fixture(scope="session")
def demo(tmp_path_factory):
    path = tmp_path_factory.mktemp("demo") / "demo.tarn"
    subprocess.run([tool("tarnmake"), "--demo", "-o", str(path)], check=True)
    return str(path)


@pytest.fixture(scope="session")
def ffmpeg_file(tmp_path_factory):
    """A plain MP4 from Debian's ffmpeg: one second of video and stereo AAC."""
    path = tmp_path_factory.mktemp("ffmpeg") / "plain.mp4"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                    "-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "1", "-c:v", "mpeg4",
                    "-c:a", "aac", "-ac", "2", str(path)], check=True)
    return str(path)


def tarnprobe_json(path, *options):
    out = subprocess.run([tool("tarnprobe"), "-f", "jsonl", *options, path],
                         capture_output=True, check=False)
    assert out.returncode in (0, 1), out.stderr
    import json
    return json.loads(out.stdout.split(b"\n")[0])  # a string may hold U+2028, not a newline
