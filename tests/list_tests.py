"""Lists the unittest cases of a test module as "Class.test_method", one a line, for CMake to give
each a test of its own, so that ctest can run them side by side. A class's setUpClass then runs
once for each of its tests, in the test's own process.

Reads the source and imports nothing, so that listing needs none of what the tests use. A test
class is one whose bases end in a name ending in "TestCase"; bases are followed within the module
and into the modules beside it, or in packages beside it, that it imports them from
("from harness.desktop_tests import OnADesktop").

usage: list_tests.py MODULE.py
"""

import ast
import os
import sys


def base_names(node):
    return [base.attr if isinstance(base, ast.Attribute) else getattr(base, "id", "") for base in node.bases]


class Module:
    """A module's classes, and where the names it imports from modules beside it come from."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as source:
            tree = ast.parse(source.read(), path)
        self.classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
        self.imported = {}
        folder = os.path.dirname(path)
        for node in tree.body:
            if isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
                beside = os.path.join(folder, *node.module.split(".")) + ".py"
                if os.path.exists(beside):
                    for alias in node.names:
                        self.imported[alias.asname or alias.name] = (beside, alias.name)


def test_methods(modules, path, name, seen=None):
    """(whether the class is a test class, its test methods in definition order, bases first)."""
    seen = seen if seen is not None else set()
    if path not in modules:
        modules[path] = Module(path)
    module = modules[path]
    if name in module.imported:
        return test_methods(modules, *module.imported[name], seen)
    if name not in module.classes or (path, name) in seen:
        return name.endswith("TestCase"), []
    seen.add((path, name))
    node = module.classes[name]
    is_test, methods = False, []
    for base in base_names(node):
        base_is_test, base_methods = test_methods(modules, path, base, seen)
        is_test = is_test or base_is_test
        methods += [method for method in base_methods if method not in methods]
    own = [item.name for item in node.body if isinstance(item, ast.FunctionDef) and item.name.startswith("test")]
    return is_test, methods + [method for method in own if method not in methods]


def main(path):
    modules = {}
    for name in Module(path).classes:
        is_test, methods = test_methods(modules, path, name)
        if is_test:
            for method in methods:
                print(f"{name}.{method}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
