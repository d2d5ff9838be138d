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
    """The cells of a table row as displayed: without code marks and link targets."""
    shown = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", row).replace("`", "")
    return [cell.strip() for cell in shown.strip().strip("|").split("|")]


def weighted_tables(lines):
    """Gives each table column dashes in proportion to its longest cell.

    pandoc sizes the columns of a wide table by the dashes of its delimiter
    row; the README's rows all have three, which gives a column of short
    numbers as much room as one of long sentences.
    """
    result = list(lines)
    for i, line in enumerate(lines):
        if i == 0 or not re.match(r"^\|(\s*:?-+:?\s*\|)+\s*$", line):
            continue
        rows = [lines[i - 1]]
        for row in lines[i + 1:]:
            if not row.startswith("|"):
                break
            rows.append(row)
        widths = [max(len(cells(row)[column]) if column < len(cells(row)) else 0 for row in rows)
                  for column in range(len(cells(line)))]
        result[i] = "|" + "|".join("-" * (width + 2) for width in widths) + "|"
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
        parts.append(f"# {man_name}\n" + "\n".join(weighted_tables(demoted(sections[title]))).strip("\n"))
    parts.append(open(tail, encoding="utf-8").read().rstrip("\n"))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n\n".join(parts) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
