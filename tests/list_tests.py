"""Lists the unittest cases of a test module, one a line, for CMake to give each a test of its own, so
that ctest can run them side by side: "Class.test_method" for each test of a class that sets up
each test on its own, and "Class" alone for a class that sets up once for all its tests
(setUpClass), whose tests must then run together, or that takes tests from a class of another
module, which this cannot see.

Reads the module's source and imports nothing, so that listing needs none of what the tests use.
A test class is one whose bases, followed within the module, end in a name ending in "TestCase".

usage: list_tests.py MODULE.py
"""

import ast
import sys


def base_names(node):
    return [base.attr if isinstance(base, ast.Attribute) else getattr(base, "id", "") for base in node.bases]


def main(path):
    with open(path, encoding="utf-8") as source:
        tree = ast.parse(source.read(), path)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

    def lineage(name):
        """The class and its bases defined in the module, nearest first, and the outside bases' names."""
        inside, outside, todo = [], [], [name]
        while todo:
            current = todo.pop(0)
            if current in classes and classes[current] not in inside:
                inside.append(classes[current])
                todo.extend(base_names(classes[current]))
            elif current not in classes:
                outside.append(current)
        return inside, outside

    for name in classes:
        inside, outside = lineage(name)
        if not any(base.endswith("TestCase") for base in outside):
            continue
        methods, once = [], False
        for node in inside:
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    if item.name.startswith("test") and item.name not in methods:
                        methods.append(item.name)
                    once = once or item.name == "setUpClass"
        if any(not base.endswith("TestCase") for base in outside):
            print(name)   # its mixin from another module may bring tests and a setUpClass
        elif not methods:
            continue
        elif once:
            print(name)
        else:
            for method in methods:
                print(f"{name}.{method}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
