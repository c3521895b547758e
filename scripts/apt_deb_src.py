#!/usr/bin/env python3
"""The machine's apt sources as source-package entries, for a private apt state.

    apt_deb_src.py SOURCES_LIST SOURCES_PARTS OUT_LIST OUT_PARTS

Reads the one-line entries of SOURCES_LIST and SOURCES_PARTS/*.list and
the deb822 stanzas of SOURCES_PARTS/*.sources, as apt itself would, and
writes the same repositories as `deb-src` entries to OUT_LIST and
`Types: deb-src` stanzas to OUT_PARTS. Disabled stanzas and comments are
left out; a repository listed twice is written once. Fails when no entry
is left, since apt would then find no source package at all.
"""
import os
import sys


def one_line_entries(text):
    """`deb`/`deb-src` lines as `deb-src` lines, in order, each once."""
    out = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        kind, _, rest = line.partition(" ")
        if kind not in ("deb", "deb-src") or not rest.strip():
            continue
        entry = "deb-src " + rest.strip()
        if entry not in out:
            out.append(entry)
    return out


def deb822_stanzas(text):
    """Enabled stanzas with a `deb` or `deb-src` type as `Types: deb-src` stanzas."""
    out = []
    for block in _blocks(text):
        fields = []  # (name, value lines), in order
        for line in block:
            if line[:1] in (" ", "\t") and fields:
                fields[-1][1].append(line)
            elif ":" in line:
                name, _, value = line.partition(":")
                fields.append((name.strip(), [value.strip()]))
        names = {name.lower(): value for name, value in fields}
        if names.get("enabled", ["yes"])[0].lower() == "no":
            continue
        types = names.get("types", [""])[0].split()
        if not {"deb", "deb-src"} & set(types):
            continue
        lines = ["Types: deb-src"]
        for name, value in fields:
            if name.lower() == "types":
                continue
            lines.append(f"{name}: {value[0]}".rstrip())
            lines.extend(value[1:])
        stanza = "\n".join(lines)
        if stanza not in out:
            out.append(stanza)
    return out


def _blocks(text):
    block = []
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            continue
        if not line.strip():
            if block:
                yield block
            block = []
            continue
        block.append(line.rstrip())
    if block:
        yield block


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    sources_list, parts, out_list, out_parts = argv[1:]
    names = sorted(os.listdir(parts)) if os.path.isdir(parts) else []
    lines = one_line_entries(_read(sources_list))
    for name in names:
        if name.endswith(".list"):
            lines += [e for e in one_line_entries(_read(os.path.join(parts, name))) if e not in lines]
    stanzas = 0
    os.makedirs(out_parts, exist_ok=True)
    for name in names:
        if not name.endswith(".sources"):
            continue
        found = deb822_stanzas(_read(os.path.join(parts, name)))
        if found:
            with open(os.path.join(out_parts, name), "w", encoding="utf-8") as f:
                f.write("\n\n".join(found) + "\n")
            stanzas += len(found)
    with open(out_list, "w", encoding="utf-8") as f:
        f.write("".join(e + "\n" for e in lines))
    if not lines and not stanzas:
        print(f"apt_deb_src.py: no apt source entries in {sources_list} or {parts}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
