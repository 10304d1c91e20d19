"""Paths as Python hands them out, and the errors of the system as OSError."""
import errno
import os
import pathlib
import resource
import shutil

import pytest

import tarnmetadata


@pytest.fixture(scope="module")
def odd_names(demo, tmp_path_factory):
    """The demo under a Latin-1 name, which os.listdir gives with a surrogate escape."""
    folder = tmp_path_factory.mktemp("names")
    raw = os.path.join(os.fsencode(folder), b"caf\xe9.tarn")
    shutil.copyfile(demo, raw)
    return raw


PATH_FORMS = {
    "pathlib.Path": lambda raw: pathlib.Path(os.fsdecode(raw)),
    "surrogate-escaped str": os.fsdecode,
    "bytes": lambda raw: raw,
}


@pytest.mark.parametrize("form", PATH_FORMS.values(), ids=PATH_FORMS.keys())
def test_every_form_of_a_path_reads_the_file(odd_names, form):
    path = form(odd_names)
    assert tarnmetadata.probe(path, language="en")["keys"]["title"] == "The Tarn Demo"
    retriever = tarnmetadata.Retriever(language="en")
    retriever.set_data_source(path)
    assert retriever.extract_metadata("title") == "The Tarn Demo"


def test_a_path_with_a_nul_is_refused_not_cut_short(demo):
    retriever = tarnmetadata.Retriever()
    for call in (retriever.set_data_source, tarnmetadata.probe):
        with pytest.raises(ValueError, match="null"):
            call(demo + "\0.ignored")
    with pytest.raises(TypeError):
        retriever.set_data_source(3.5)


def test_system_errors_are_oserrors_with_their_errno(tmp_path):
    retriever = tarnmetadata.Retriever()
    cases = [(tmp_path / "missing.tarn", FileNotFoundError, errno.ENOENT),
             (tmp_path, IsADirectoryError, errno.EISDIR)]
    for path, error, number in cases:
        with pytest.raises(error) as raised:
            retriever.set_data_source(path)
        assert raised.value.errno == number
        assert raised.value.filename == path


def test_running_out_of_descriptors_is_emfile_not_a_bad_file(demo):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    retriever = tarnmetadata.Retriever()
    held = []
    resource.setrlimit(resource.RLIMIT_NOFILE, (64, hard))
    try:
        with pytest.raises(OSError) as raised:
            while True:
                held.append(os.open(demo, os.O_RDONLY))
        assert raised.value.errno == errno.EMFILE
        with pytest.raises(OSError) as raised:
            retriever.set_data_source(demo)
        assert raised.value.errno == errno.EMFILE
    finally:
        for fd in held:
            os.close(fd)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    retriever.set_data_source(demo)


def test_a_window_on_a_bad_descriptor_says_why(demo):
    retriever = tarnmetadata.Retriever()
    read_end, write_end = os.pipe()
    try:
        cases = [(write_end + 100, errno.EBADF), (read_end, errno.ESPIPE)]
        for fd, number in cases:
            with pytest.raises(OSError) as raised:
                retriever.set_data_source(fd, 0, 100)
            assert raised.value.errno == number
    finally:
        os.close(read_end)
        os.close(write_end)
