#!/usr/bin/env python3
"""Checks that the engine's libraries form an acyclic graph and that every
include follows it downward.

    check_layers.py BUILD/engine_layers.json SOURCE_ROOT

The record is written by CMake (cmake/EngineLibrary.cmake): every library and
program with its files and its dependencies. The rules:
- the dependencies between libraries have no cycle;
- each library's files sit in one folder, and a library in a folder inside
  another's (frame/gp2x/ inside frame/) lies below that folder's libraries:
  it links none of them;
- every source file of the engine's folders belongs to exactly one library
  or program, and every test source to a test program;
- a file includes a header of another library only when its own library or
  program links that library, directly or through a PUBLIC dependency of a
  library it links;
- a header that a library lists as INTERNAL is included by the libraries of
  its own folder, the tests, benchmarks and tools only;
- a library's public header includes another library's header only when that
  library is a PUBLIC dependency (the headers' users need it too);
- a library links no engine library whose headers none of its files include;
- README.md's table of libraries names every library once, bottom-up (each
  after what it uses), with exactly the libraries it links.
Prints every fault and exits with 1 when there is one.
"""
import json
import os
import re
import sys

ENGINE_FOLDERS = ["runtime", "frame", "pipeline", "rasterizer", "graphics2d", "graphics3d",
                  "network", "planner", "toolkit", "game"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(record_path, root):
    with open(record_path) as f:
        record = json.load(f)
    libraries = {n for n, e in record.items() if e["kind"] == "library"}
    faults = []

    def engine_deps(entry, which):
        return [d for d in entry[which] if d in libraries]

    direct = {n: engine_deps(e, "public") + engine_deps(e, "private") for n, e in record.items()}
    public = {n: engine_deps(record[n], "public") for n in libraries}

    # No cycle among the libraries.
    state = {}

    def visit(name, path):
        state[name] = "open"
        for dep in direct[name]:
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                faults.append("cycle: " + " -> ".join(cycle))
            elif dep not in state:
                visit(dep, path + [dep])
        state[name] = "done"

    for name in sorted(libraries):
        if name not in state:
            visit(name, [name])

    # One folder per library; an inner folder's libraries below the outer's.
    folder_of = {}
    for name in sorted(libraries):
        entry = record[name]
        folders = {os.path.dirname(p) for p in entry["sources"] + entry["internal"]}
        if len(folders) == 1:
            folder_of[name] = folders.pop()
        else:
            faults.append(f"{name}: files in {', '.join(sorted(folders))}")
    for name, inner in sorted(folder_of.items()):
        for dep in direct[name]:
            outer = folder_of.get(dep)
            if outer is not None and inner.startswith(outer + "/"):
                faults.append(f"{name} in {inner}/ links {dep} of {outer}/, around it")

    # What a library hands on to those that link it: itself and its PUBLIC
    # dependencies, transitively.
    def handed_on(name, seen=None):
        seen = set() if seen is None else seen
        if name in seen:
            return seen
        seen.add(name)
        for dep in public.get(name, []):
            handed_on(dep, seen)
        return seen

    def reachable(name):
        allowed = {name} if name in libraries else set()
        for dep in direct[name]:
            allowed |= handed_on(dep)
        return allowed

    # One owner per file.
    owner, internal = {}, set()
    for name, entry in record.items():
        for path in entry["sources"] + entry["internal"]:
            if entry["kind"] == "library" and path in owner and owner[path] in libraries:
                faults.append(f"{path}: listed by {owner[path]} and {name}")
            if entry["kind"] == "library" or path not in owner:
                owner[path] = name
        internal.update(entry["internal"])
    has_tests = any(e["kind"] == "test" for e in record.values())
    for folder in ENGINE_FOLDERS + (["tests"] if has_tests else []):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for file in files:
                path = os.path.relpath(os.path.join(base, file), root)
                wanted = file.endswith(".cpp") or (folder != "tests" and file.endswith(".h"))
                if wanted and path not in owner:
                    faults.append(f"{path}: in no library or program")

    def resolve(including, target):
        for base in ("", os.path.dirname(including), "tests"):
            path = os.path.normpath(os.path.join(base, target))
            if os.path.exists(os.path.join(root, path)):
                return path
        return None

    for name, entry in sorted(record.items()):
        allowed = reachable(name)
        used = set()
        headers = set(entry["sources"]) if entry["kind"] == "library" else set()
        for path in entry["sources"] + entry["internal"]:
            try:
                text = open(os.path.join(root, path), errors="replace").read()
            except OSError:
                continue
            for target in INCLUDE.findall(text):
                found = resolve(path, target)
                header_owner = owner.get(found)
                if header_owner not in libraries:
                    continue
                used.add(header_owner)
                if header_owner == name:
                    continue
                if header_owner not in allowed:
                    faults.append(f"{path}: includes {target} of {header_owner}, "
                                  f"which {name} does not link")
                if (found in internal and entry["kind"] in ("library", "program")
                        and os.path.dirname(found) != os.path.dirname(path)):
                    faults.append(f"{path}: includes {target}, internal to {header_owner}")
                if path.endswith(".h") and path in headers and path not in entry["internal"]:
                    if not any(header_owner in handed_on(d) for d in public.get(name, [])):
                        faults.append(f"{path}: public header includes {target}; {name} must "
                                      f"link {header_owner} PUBLIC")
        if entry["kind"] == "library":
            for dep in direct[name]:
                if dep not in used:
                    faults.append(f"{name}: links {dep} but includes none of its headers")

    faults += check_readme(os.path.join(root, "README.md"), record, libraries)
    for fault in faults:
        print(fault)
    print(f"{len(libraries)} libraries, {len(record) - len(libraries)} programs: "
          + ("no faults" if not faults else f"{len(faults)} faults"))
    return 1 if faults else 0


def check_readme(path, record, libraries):
    """The README's table rows: | `name` | `folder` | what | `uses`, ... |"""
    row = re.compile(r"^\| `([a-z0-9_]+)` \| `[^`]+` \| [^|]+\| (.+) \|$", re.M)
    faults, listed = [], []
    for name, uses in row.findall(open(path).read()):
        if name not in libraries:
            faults.append(f"README: library {name} does not exist")
            continue
        entry = record[name]
        actual = {d for d in entry["public"] + entry["private"] if d in libraries}
        named = set(re.findall(r"`([a-z0-9_]+)`", uses))
        if named != actual:
            faults.append(f"README: {name} may use {sorted(named)}, links {sorted(actual)}")
        for dep in actual - set(listed):
            faults.append(f"README: {name} comes before {dep}, which it uses")
        listed.append(name)
    for name in sorted(libraries - set(listed)):
        faults.append(f"README: library {name} is not in the table")
    return faults


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
