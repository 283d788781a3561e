#!/ usr / bin / env python3
"""Checks the include rules of src/: no include circle between files (a file's .h and .cpp count
as one), and no folder including one on a floor above it (docs/ARCHITECTURE.md, section 1);
and, with scripts / check_window_names.py,
    that no floor below the app names the main window or
        one of its controls.Prints each fault and exits 1 when there is one; `scripts/check-includes.py` from the
tree's root."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_window_names  # noqa: E402

#The floors of docs / ARCHITECTURE.md.Two folders on one floor stay apart.
FLOORS = {"platform": 1, "common": 2, "session": 3, "store": 4, "compute": 5, "retrieval": 6,
          "models": 6, "run": 7, "radar": 7, "setup": 8, "wizard": 9, "app": 10, "gui": 11}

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
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(src, inc)):
                    continue
                target = os.path.splitext(inc)[0]
                if target != unit:
                    edges.setdefault(unit, set()).add(target)
                top, other = path.split("/")[0], inc.split("/")[0]
                if top in FLOORS and other in FLOORS and top != other:
                    if FLOORS[other] >= FLOORS[top]:
                        faults.append(f"{path} includes {inc}, a folder not below it")
    faults += [f"include circle: {' -> '.join(c)}" for c in circles(edges)]
    faults += check_window_names.faults(root)
    for fault in faults:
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
