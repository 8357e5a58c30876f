"""Lists the unittest cases of a test module for CMake, which gives each a test of its own, so that
ctest can run them side by side: a line for each, "Class.test_method SLOTS LABELS", with the slots
of the machine the case runs on and the labels its platform adds, "," between them ("-" for none).
A class's setUpClass then runs once for each of its tests, in the test's own process.

Reads the source and imports nothing, so that listing needs none of what the tests use. A test
class is one whose bases end in a name ending in "TestCase"; bases are followed within the module
and into the modules beside it, or in packages beside it, that it imports them from
("from harness.desktop_tests import OnADesktop", and there "from .desktops import Desktop"), and
into the end-to-end harness from modules elsewhere. The
cases a module makes from the table of platforms, `test_cases(__name__, PLATFORMS, Group, …)`, are
listed as that function names them: the platform's `test_name`, the group's `case_name` (its own
name where it has none), "Test". A case's slots are its class's `slots`, or else those of its
platform (its `desktop_class` or `engine`), one where neither says; its labels, its platform's
`labels`.

usage: list_tests.py MODULE.py
"""

import ast
import os
import sys

HARNESS_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e")   # where `harness` is


def base_names(node):
    return [base.attr if isinstance(base, ast.Attribute) else getattr(base, "id", "") for base in node.bases]


class Module:
    """A module's classes and values, and where the names it imports from modules beside it come from."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as source:
            self.tree = ast.parse(source.read(), path)
        self.classes = {node.name: node for node in self.tree.body if isinstance(node, ast.ClassDef)}
        self.values = {}
        self.imported = {}
        folder = os.path.dirname(path)
        for node in self.tree.body:
            if isinstance(node, ast.ImportFrom) and node.module and node.level <= 1:
                # relative inside a package, or absolute from a test module beside its packages or
                # from one elsewhere that uses the end-to-end harness
                roots = [folder] if node.level == 1 else [folder, HARNESS_ROOT]
                for root in roots:
                    beside = os.path.join(root, *node.module.split(".")) + ".py"
                    if os.path.exists(beside):
                        for alias in node.names:
                            self.imported[alias.asname or alias.name] = (beside, alias.name)
                        break
            elif isinstance(node, ast.Assign):
                for target in node.targets:
                    if isinstance(target, ast.Name):
                        self.values[target.id] = node.value
                    elif isinstance(target, ast.Tuple) and isinstance(node.value, ast.Tuple):
                        for name, value in zip(target.elts, node.value.elts):
                            if isinstance(name, ast.Name):
                                self.values[name.id] = value


class Source:
    """The modules read so far, and what their names stand for."""

    def __init__(self):
        self.modules = {}

    def module(self, path):
        if path not in self.modules:
            self.modules[path] = Module(path)
        return self.modules[path]

    def find(self, path, name):
        """Where a name of a module is defined: (path, class node) or (path, value node), or None."""
        module = self.module(path)
        if name in module.imported:
            return self.find(*module.imported[name])
        if name in module.classes:
            return path, module.classes[name]
        if name in module.values:
            value = module.values[name]
            return self.find(path, value.id) if isinstance(value, ast.Name) else (path, value)
        return None

    def attribute(self, path, name, attribute):
        """A class attribute's value node, from the class or its bases, as (path, node); or None."""
        found = self.find(path, name)
        if not found or not isinstance(found[1], ast.ClassDef):
            return None
        path, node = found
        for item in node.body:
            named = isinstance(item, ast.Assign) and any(isinstance(t, ast.Name) and t.id == attribute
                                                         for t in item.targets)
            if named:
                return path, item.value
        for base in base_names(node):
            inherited = self.attribute(path, base, attribute)
            if inherited:
                return inherited
        return None

    def literal(self, path, name, attribute, default):
        """A class attribute's value: a literal, a name of one, or another class's attribute."""
        found = self.attribute(path, name, attribute)
        if not found:
            return default
        path, node = found
        if isinstance(node, ast.Name):
            path, node = self.find(path, node.id)
        elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            return self.literal(path, node.value.id, node.attr, default)
        return ast.literal_eval(node)

    def classes_in(self, path, node):
        """The classes a tuple or list of names stands for, or a name of one: [(path, name)]."""
        if isinstance(node, ast.Name):
            path, node = self.find(path, node.id)
        return [(path, element.id) for element in node.elts]

    def test_methods(self, path, name, seen=None):
        """(whether the class is a test class, its test methods in definition order, bases first)."""
        seen = seen if seen is not None else set()
        module = self.module(path)
        if name in module.imported:
            return self.test_methods(*module.imported[name], seen)
        if name not in module.classes or (path, name) in seen:
            return name.endswith("TestCase"), []
        seen.add((path, name))
        node = module.classes[name]
        is_test, methods = False, []
        for base in base_names(node):
            base_is_test, base_methods = self.test_methods(path, base, seen)
            is_test = is_test or base_is_test
            methods += [method for method in base_methods if method not in methods]
        own = [item.name for item in node.body if isinstance(item, ast.FunctionDef) and item.name.startswith("test")]
        return is_test, methods + [method for method in own if method not in methods]

    def platform_of(self, path, name):
        """The platform a test class runs on, as (path, name), or None."""
        for attribute in ("desktop_class", "engine"):
            found = self.attribute(path, name, attribute)
            if found and isinstance(found[1], ast.Name):
                return found[0], found[1].id
        return None


def cases(path):
    """(case name, test methods, slots, labels) for each test case the module has or makes."""
    source = Source()
    module = source.module(path)
    found = []
    for name in module.classes:
        is_test, methods = source.test_methods(path, name)
        if is_test:
            platform = source.platform_of(path, name)
            slots = source.literal(path, name, "slots", None)
            if slots is None:
                slots = source.literal(*platform, "slots", 1) if platform else 1
            labels = source.literal(*platform, "labels", ()) if platform else ()
            found.append((name, methods, slots, labels))
    for node in ast.walk(module.tree):
        if isinstance(node, ast.Call) and getattr(node.func, "id", None) == "test_cases":
            _, platforms, *groups = node.args
            for platform in source.classes_in(path, platforms):
                for group in groups:
                    _, methods = source.test_methods(path, group.id)
                    case_name = source.literal(path, group.id, "case_name", group.id)
                    name = f"{source.literal(*platform, 'test_name', None)}{case_name}Test"
                    found.append((name, methods, source.literal(*platform, "slots", 1),
                                  source.literal(*platform, "labels", ())))
    return found


def main(path):
    for name, methods, slots, labels in cases(path):
        for method in methods:
            print(f"{name}.{method} {slots} {','.join(labels) or '-'}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
