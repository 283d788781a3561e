#!/usr/bin/env python3
"""Checks the include rules of src/: no include circle between files (a file's .h and .cpp count
as one), and no folder including one on a floor above it (docs/ARCHITECTURE.md, section 1; the
run's folders are steps of its floor); and, with scripts/check_window_names.py, that no floor below
the app names the main window or one of its controls. Prints each fault and exits 1 when there is
one; `scripts/check-includes.py` from the tree's root, or with another tree's root."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_window_names  # noqa: E402

# The floors of docs/ARCHITECTURE.md, as (floor, step): the run's folders are steps of floor 7, each
# including only the steps below it; two folders on one floor (and step) stay apart, and a folder of
# another floor than the run's ranks by its floor alone.
FLOORS = {"platform": (1, 0), "common": (2, 0), "session": (3, 0), "store": (4, 0), "compute": (5, 0),
          "retrieval": (6, 0), "models": (6, 0), "radar": (7, 0),
          "run/core": (7, 1), "run/alerts": (7, 2), "run/catch_up": (7, 2), "run/runoff": (7, 3),
          "run/values": (7, 4), "run/walk": (7, 5),
          "setup": (8, 0), "wizard": (9, 0), "app": (10, 0), "gui": (11, 0)}


def folder_of(path):
    """The floor's folder of a path under src/: a run sub-folder, else the top folder."""
    parts = path.split("/")
    if parts[0] == "run" and len(parts) > 2:
        return "run/" + parts[1]
    return parts[0]


def below(other, top):
    """Whether folder `other` stands on a floor below folder `top`'s."""
    (f1, s1), (f2, s2) = FLOORS[other], FLOORS[top]
    if f1 != f2:
        return f1 < f2
    # On one floor only the run's own steps rank; radar and the run stay apart.
    return other.startswith("run/") and top.startswith("run/") and s1 < s2


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(root):
    src = os.path.join(root, "src")
    edges = {}
    faults = []
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), src)
            unit = os.path.splitext(path)[0]
            if path.startswith("run/") and folder_of(path) not in FLOORS:
                faults.append(f"{path} stands in src/run/ outside the run's folders")
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(src, inc)):
                    continue
                target = os.path.splitext(inc)[0]
                if target != unit:
                    edges.setdefault(unit, set()).add(target)
                top, other = folder_of(path), folder_of(inc)
                if top in FLOORS and other in FLOORS and top != other and not below(other, top):
                    faults.append(f"{path} includes {inc}, a folder not below it")
    faults += [f"include circle: {' -> '.join(c)}" for c in circles(edges)]
    faults += check_window_names.faults(root)
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


def circles(edges):
    """The strongly connected groups of more than one unit (Tarjan), each as one circle's path."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(path_in(sorted(group), edges))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def path_in(group, edges):
    """One circle through the group's first unit, for the message."""
    members, start = set(group), group[0]
    prev, queue = {start: None}, [start]
    while queue:
        v = queue.pop(0)
        for w in sorted(edges.get(v, ())):
            if w == start:
                path = [v]
                while prev[path[-1]] is not None:
                    path.append(prev[path[-1]])
                return list(reversed(path)) + [start]
            if w in members and w not in prev:
                prev[w] = v
                queue.append(w)
    return group


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
