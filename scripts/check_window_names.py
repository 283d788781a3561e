#!/usr/bin/env python3
"""Checks that no file of the floors below the app names the main window or one of its controls:
the run, the store, the computations, the retrievers, the models, the radar and the setup reader
read and write the session's settings record (`s.settings`) and the run's display (`s.display`),
and only app/ and gui/ touch the window (docs/ARCHITECTURE.md, "The settings record").
Prints each fault and exits 1 when there is one; `scripts/check_window_names.py` from the tree's
root. scripts/check-includes.py runs it too."""
import os
import re
import sys

FOLDERS = ("store", "run", "compute", "retrieval", "models", "radar", "setup")

# The window model and the session's field that holds it.
WINDOW = [
    (re.compile(r"\bMainForm\b"), "the main window's model"),
    (re.compile(r'#\s*include\s+"session/forms/main_form\.h"'), "the main window's header"),
    (re.compile(r"\bs_?\s*\.\s*form\b"), "the session's main window"),
]

# The main window's controls by their form names (session/forms/main_form.h).
CONTROLS = re.compile(
    r"\b(Check[1-8]|CheckBatch|Checkbadvalue|Text[1-9]|TextBegindate|TextEnddate|txtRadarMaxHrs|"
    r"txtAllowedBadStations|txtRadarInch|txtMinToStart|txtRunoffPrecipAdj|chkSaveRadar|chkBeep|chkDeleteTMP|"
    r"chkLoopBoundarys|chk30R70|chkNowcastOFF|chkCompactRepair|chkNoAsks|chkWindsaloftgraphic|chkMetric|"
    r"chkReadSetup|chkForecastOverwrite|chkRunoffPrecipAdj|chkLimitDays|chkMtablesOff|chkdownloadtxt|"
    r"optLongDir|Option1|frameProgressBar|imgProgressBar|Label11|ScriptControl1|Command1|Timer1|"
    r"CommonDialog1|Image1|UpDown[23]|FrameBatchVisible|MousePointer)\b")

# Other windows' models have controls of the same names (the station editor's cell editor Text1).
OTHER_WINDOW = re.compile(r"\b(editor|Form2|frmWizard|DateForm|GraphWin|FrmGraph|Form3)\s*\.\s*$")

COMMENT = re.compile(r"//.*$")
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')


def code_of(line):
    """The line without its strings and its comment: a setup key's text or a comment may say a
    caption; only code that names a control counts."""
    return COMMENT.sub("", STRING.sub('""', line))


def faults(root):
    found = []
    src = os.path.join(root, "src")
    for top in FOLDERS:
        for folder, _, files in os.walk(os.path.join(src, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, src)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for pattern, what in WINDOW:
                            # The include names a string; look at it before the strings go.
                            text = line if "include" in what or "header" in what else code_of(line)
                            if pattern.search(text):
                                found.append(f"{rel}:{number}: names {what}")
                        code = code_of(line)
                        for m in CONTROLS.finditer(code):
                            if not OTHER_WINDOW.search(code[:m.start()]):
                                found.append(f"{rel}:{number}: names the main window's control {m.group(1)}")
    return found


def main(root):
    problems = faults(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
