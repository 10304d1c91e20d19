"""The stub and the docstrings say what the module has."""
import ast
import inspect
import os
import pydoc

import tarnmetadata
from tarnmetadata import _tarnmetadata


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__version__", "__enter__",
                                                                "__exit__", "__init__")}


def stub_names():
    """Top-level names and the methods of each class, as the stub declares them."""
    path = os.path.join(os.path.dirname(tarnmetadata.__file__), "_tarnmetadata.pyi")
    tree = ast.parse(open(path).read())
    names, classes = set(), {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.ClassDef):
            names.add(node.name)
            classes[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    return names, classes


def test_the_stub_names_what_the_module_has():
    names, classes = stub_names()
    module_names = public(dir(_tarnmetadata)) - {"__doc__", "__file__", "__loader__", "__name__",
                                                 "__package__", "__spec__"}
    assert names == module_names
    for name, methods in classes.items():
        assert methods == public(vars(getattr(_tarnmetadata, name))), name


def test_everything_public_has_a_docstring_and_help_shows_it():
    text = pydoc.render_doc(tarnmetadata, renderer=pydoc.plaintext)
    for name in tarnmetadata.__all__:
        thing = getattr(tarnmetadata, name)
        if name == "__version__":
            assert thing == _tarnmetadata.__version__ and thing.count(".") == 2
            continue
        assert inspect.getdoc(thing), name
        assert name in text
        if inspect.isclass(thing):
            for member, value in vars(thing).items():
                if callable(value) and not member.startswith("_"):
                    assert inspect.getdoc(value), f"{name}.{member}"
                    assert member in text
