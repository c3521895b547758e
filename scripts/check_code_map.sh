#!/usr/bin/env bash
# Fails when a source file under engine/, render/, app/, tools/ or fuzz/ is
# not named in docs/CODE-MAP.md. An entry names a file by its path, by its
# name under a "## folder" heading ("clock.h/.cpp" is clock.h and
# clock.cpp), by a folder ("tools/replay/") or by a pattern ("bench/window_*.py").
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import fnmatch, os, re, subprocess, sys

entries, section = [], ""
for line in open("docs/CODE-MAP.md", encoding="utf-8"):
    if line.startswith("## "):
        word = line[3:].split()[0].rstrip(",")
        section = word if "/" in word or os.path.isdir(word) else ""
        continue
    if not line.startswith("| `"):
        continue
    first = line.split("|")[1]
    for token in re.findall(r"`([^`]+)`", first):
        parts = token.split("/")
        # "name.h/.cpp": one stem, several extensions.
        if len(parts) > 1 and all(p.startswith(".") for p in parts[1:]) and "." in parts[0]:
            stem = parts[0].rsplit(".", 1)[0]
            names = [parts[0]] + [stem + p for p in parts[1:]]
        else:
            names = [token]
        for n in names:
            entries.append(n if "/" in n or not section else section + "/" + n)

def mapped(path):
    for e in entries:
        if e.endswith("/") and path.startswith(e):
            return True
        if path == e or fnmatch.fnmatch(path, e):
            return True
    return False

files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                        "engine", "render", "app", "tools", "fuzz"],
                       capture_output=True, text=True, check=True).stdout.split()
missing = [f for f in files if os.path.isfile(f) and not mapped(f)]
for f in missing:
    print("docs/CODE-MAP.md does not name " + f, file=sys.stderr)
sys.exit(1 if missing else 0)
PY
