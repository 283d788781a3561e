#!/usr/bin/env python3
"""Names every routine of src/ longer than 120 lines, from the line of its name to its closing
brace; a long routine is split into named steps. A routine that is a table (one entry a line, no
flow of its own) may stay long when it is named in TABLES below with what it holds.
Prints each routine over the limit and exits 1 when there is one; `scripts/check-routine-length.py`
from the tree's root. A lambda counts as part of the routine it stands in."""
import os
import re
import sys

LIMIT = 120

# Routines that are tables, "path:name": what the table holds. Nothing else may pass the limit.
TABLES = {
}

QUALIFIERS = re.compile(
    r"\)\s*((const|volatile|noexcept(\s*\([^()]*\))?|override|final|mutable|&&|&|"
    r"->\s*[\w:<>,\s*&\[\]]+?)\s*)*$")
NAME = re.compile(r"((?:[A-Za-z_]\w*\s*(?:<[^<>()]*>)?\s*::\s*)*~?(?:operator\s*[^\s(]+|operator\s*\(\s*\)|[A-Za-z_]\w*))\s*$")


def blank(text):
    """The text with comments, string and character literals and preprocessor lines blanked out,
    line ends kept, so that braces and parentheses are the code's own."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "".join(ch if ch == "\n" else " " for ch in text[i + 2:end]))
            i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")  # a digit separator, 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def routines(text):
    """(name, first line, last line) of every routine body outside another routine's body."""
    code = blank(text)
    found = []
    head_start = 0
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c in ";}":
            head_start = i + 1
        elif c == "{":
            head = code[head_start:i]
            flat = " ".join(head.split())
            if QUALIFIERS.search(flat) and "=" not in re.sub(r"operator\s*\W+\s*\(|\([^()]*\)", "", flat):
                end = matching(code, i)
                found.append((name_of(head), first_line(code, head_start), code.count("\n", 0, end) + 1))
                i = end + 1
                head_start = i
                continue
            head_start = i + 1
        i += 1
    return found


def matching(code, open_at):
    depth = 0
    for j in range(open_at, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def first_line(code, start):
    while start < len(code) and code[start].isspace():
        start += 1
    return code.count("\n", 0, start) + 1


def name_of(head):
    depth = 0
    for j, ch in enumerate(head):
        if ch == "(":
            if depth == 0:
                m = NAME.search(head[:j])
                if m and m.group(1).split("::")[-1].strip() not in ("if", "for", "while", "switch"):
                    return " ".join(m.group(1).split())
            depth += 1
        elif ch == ")":
            depth -= 1
    return "(lambda)"


def main(root):
    src = os.path.join(root, "src")
    faults = []
    seen = set()
    for folder, _, files in sorted(os.walk(src)):
        for file_name in sorted(files):
            if not file_name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, file_name), root)
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for name, first, last in routines(text):
                length = last - first + 1
                key = f"{path}:{name}"
                if key in TABLES:
                    seen.add(key)
                    continue
                if length > LIMIT:
                    faults.append(f"{path}:{first}: {name} is {length} lines, over {LIMIT}")
    for key in sorted(set(TABLES) - seen):
        faults.append(f"{key} is named as a table but no such routine is there")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
