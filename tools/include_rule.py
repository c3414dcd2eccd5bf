#!/usr/bin/env python3
"""Checks the include rule of docs/DESIGN.md over the C++ files of a checkout.

  tools/include_rule.py [ROOT]    checks the checkout at ROOT (default: this one)

Every include of the project's own headers is written from the repository root
("expander/sound.h") and names a file that exists. A header and the source file of the same
name are one unit; the units' includes must form no cycle, so that every include runs down the
pipeline and no two files include each other. And the layers keep to their own: the platform
layer includes only itself, the ordered run only itself and the platform, and the programs
(extractor, expander, muxer) never include the test kit, the tests, the fuzzers, the benchmarks
or the sample-CD generator. Prints each breach and exits with 1 when there is one.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = ("*.h", "*.cpp")
# What each folder may include besides itself; a folder not named here may include anything.
ALLOWED = {
    "platform": set(),
    "ordered": {"platform"},
    "extractor": {"platform", "ordered"},
    "expander": {"platform", "ordered"},
    "muxer": {"platform", "ordered", "expander"},
}
# Folders whose files are build output, packaging or third-party code, not the project's own:
# build folders (build/, build-asan/, ... and the Debian build's debian/build/), CMake's own files
# in any of them, and the cross build's test framework glue.
SKIPPED_TOP = {".git", "debian", "dist"}
SKIPPED_PREFIXES = ("build", "sample-out", "tests/gtest_cross/")


def files_of(root):
    for pattern in SOURCES:
        for path in root.rglob(pattern):
            relative = path.relative_to(root)
            posix = relative.as_posix()
            if (relative.parts[0] in SKIPPED_TOP or "CMakeFiles" in relative.parts or
                    posix.startswith(SKIPPED_PREFIXES)):
                continue
            yield posix


def unit(name):
    return name.rsplit(".", 1)[0]


def find_cycle(graph):
    """A cycle of the graph as a list of units, or None."""
    state = {}  # unit -> 1 while on the path, 2 when done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for successor in sorted(graph.get(node, ())):
            if state.get(successor) == 1:
                return path[path.index(successor):] + [successor]
            if successor not in state:
                found = visit(successor)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(root):
    breaches = []
    names = set(files_of(root))
    graph = {}
    for name in sorted(names):
        folder = name.split("/", 1)[0] if "/" in name else ""
        lines = (root / name).read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            where = f"{name}:{number}"
            if included not in names:
                breaches.append(f"{where}: \"{included}\" is no file of the repository written "
                                "from its root")
                continue
            target = included.split("/", 1)[0]
            if folder in ALLOWED and target != folder and target not in ALLOWED[folder]:
                breaches.append(f"{where}: {folder}/ includes {included}, outside what it may "
                                f"include ({', '.join(sorted(ALLOWED[folder])) or 'only itself'})")
            if unit(included) != unit(name):
                graph.setdefault(unit(name), set()).add(unit(included))
    cycle = find_cycle(graph)
    if cycle:
        breaches.append("includes that run back up, a cycle: " + " -> ".join(cycle))
    return breaches


def main(arguments):
    if arguments[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if len(arguments) > 1:
        print("include_rule.py: at most one argument, the checkout", file=sys.stderr)
        return 2
    root = pathlib.Path(arguments[0] if arguments else pathlib.Path(__file__).parent.parent)
    breaches = check(root.resolve())
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
