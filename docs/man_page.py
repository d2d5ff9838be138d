#!/usr/bin/env python3
"""Assembles the Markdown of the quorvel-audio(1) man page.

The README is the one reference for options, outputs, statuses and error
texts; the man page takes its sections word for word, in a man page's order,
between a head (name, synopsis, description) and a tail (see also) of its
own. Every section goes in but those about building and bundling, so a
section added to the README reaches the man page without anyone having to
remember it.

    man_page.py README.md HEAD.md TAIL.md OUTPUT.md
"""
import re
import sys

# README sections (level-2 headings) for developers and packagers, not users.
LEFT_OUT = {"Two commands", "Layout", "Install", "Bundling in an owner application"}
# The man page's customary names, in its customary order; any other section
# is named in capitals and follows NOTES, in the README's order.
MAN_NAMES = {
    "Command line": "OPTIONS",
    "Outputs": "OUTPUT",
    "Exit statuses and errors": "EXIT STATUS",
    "Environment": "ENVIRONMENT",
    "Platform notes": "NOTES",
    "Examples": "EXAMPLES",
}
ORDER = list(MAN_NAMES)


def rank(title):
    return ORDER.index(title) if title in MAN_NAMES else ORDER.index("Platform notes") + 0.5


def level2_sections(markdown):
    """Maps each level-2 heading to its body, headings below it included."""
    sections, name, body, fenced = {}, None, [], False
    for line in markdown.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        heading = None if fenced else re.match(r"^## (.+?)\s*$", line)
        if heading or (not fenced and line.startswith("# ")):
            if name:
                sections[name] = body
            name, body = (heading.group(1) if heading else None), []
        elif name:
            body.append(line)
    if name:
        sections[name] = body
    return sections


def cells(row):
    """The cells of a table row, their Markdown kept, link targets dropped."""
    shown = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", row)
    return [cell.strip() for cell in shown.strip().strip("|").split("|")]


def is_delimiter(line):
    return re.match(r"^\|(\s*:?-+:?\s*\|)+\s*$", line) is not None


def tables_as_lists(lines):
    """Turns each table into a definition list, one entry per row.

    A terminal is 80 columns wide: tbl squeezes the README's wide tables into
    it only by breaking words and overrunning the line, which troff warns
    about at every width. A row becomes its first cell as the term and the
    other cells as the definition; with more than two columns each further
    cell is led by its column's heading.
    """
    result, i = [], 0
    while i < len(lines):
        if not (i + 1 < len(lines) and lines[i].startswith("|") and is_delimiter(lines[i + 1])):
            result.append(lines[i])
            i += 1
            continue
        headings = cells(lines[i])
        i += 2
        while i < len(lines) and lines[i].startswith("|"):
            row = cells(lines[i])
            i += 1
            result.append(row[0])
            if len(headings) == 2:
                parts = [row[1] if len(row) > 1 else ""]
            else:
                parts = [f"*{heading}*: {cell}" for heading, cell in zip(headings[1:], row[1:])]
            result.append(":   " + parts[0])
            for part in parts[1:]:
                result.extend(["", "    " + part])
            result.append("")
    return result


def demoted(lines):
    """Level-3 headings become the man page's subsections."""
    return [line[1:] if line.startswith("### ") else line for line in lines]


def main(readme, head, tail, output):
    with open(readme, encoding="utf-8") as f:
        sections = level2_sections(f.read())
    parts = [open(head, encoding="utf-8").read().rstrip("\n")]
    for title in sorted((t for t in sections if t not in LEFT_OUT), key=rank):
        man_name = MAN_NAMES.get(title, title.upper())
        parts.append(f"# {man_name}\n" + "\n".join(tables_as_lists(demoted(sections[title]))).strip("\n"))
    parts.append(open(tail, encoding="utf-8").read().rstrip("\n"))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n\n".join(parts) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
