#!/usr/bin/env python3
"""Writes the Debian changelog of the package from CHANGELOG.md.

Every "## VERSION (YYYY-MM-DD)" heading becomes an entry of that version, dated noon UTC of
that day, and every "- " item, with the lines that continue it, a "  * " item wrapped at 80
columns. A "## Unreleased" section holds changes that no release carries yet: it becomes no
entry. The newest release must be the version in VERSION.

  tools/debian_changelog.py            rewrites debian/changelog from CHANGELOG.md
  tools/debian_changelog.py --check    fails when debian/changelog is not what it would write
  tools/debian_changelog.py --render CHANGELOG PACKAGE MAINTAINER VERSION
                                       writes the changelog of those to standard output
"""
import datetime
import email.utils
import pathlib
import re
import sys
import textwrap

RELEASE = re.compile(r"^## (\S+) \((\d{4})-(\d{2})-(\d{2})\)$")
UNRELEASED = "## Unreleased"


class ChangelogError(Exception):
    pass


def releases(markdown):
    """The releases of a CHANGELOG.md text, newest first: (version, date, [item, ...])."""
    found = []
    items = None  # the items of the section being read; None outside a release
    for number, line in enumerate(markdown.splitlines(), 1):
        release = RELEASE.match(line)
        if release:
            version, year, month, day = release.groups()
            try:
                date = datetime.date(int(year), int(month), int(day))
            except ValueError as error:
                raise ChangelogError(f"line {number}: {line!r}: {error}") from None
            items = []
            found.append((version, date, items))
        elif line == UNRELEASED:
            if found:
                raise ChangelogError(f"line {number}: 'Unreleased' below a release")
            items = None
        elif line.startswith("## "):
            raise ChangelogError(f"line {number}: {line!r} is neither a release nor Unreleased")
        elif items is not None and line.startswith("- "):
            items.append(line[2:].strip())
        elif items is not None and items and line.startswith("  ") and line.strip():
            items[-1] += " " + line.strip()
    return found


def render(markdown, package, maintainer, version):
    found = releases(markdown)
    if not found:
        raise ChangelogError("no release heading '## VERSION (YYYY-MM-DD)'")
    if found[0][0] != version:
        raise ChangelogError(f"the newest release is '{found[0][0]}', not {version}")
    entries = []
    for release, date, items in found:
        noon = datetime.datetime(date.year, date.month, date.day, 12, tzinfo=datetime.timezone.utc)
        lines = [f"{package} ({release}) unstable; urgency=medium", ""]
        for item in items:
            lines += textwrap.wrap(item, width=80, initial_indent="  * ",
                                   subsequent_indent="    ", break_long_words=False,
                                   break_on_hyphens=False)
        lines += ["", f" -- {maintainer}  {email.utils.format_datetime(noon)}"]
        entries.append("\n".join(lines) + "\n")
    return "\n".join(entries)


def control_field(control, name):
    match = re.search(rf"^{name}: *(.+)$", control, re.MULTILINE)
    if not match:
        raise ChangelogError(f"debian/control has no {name} field")
    return match.group(1).strip()


def main(arguments):
    if arguments[:1] == ["--render"] and len(arguments) == 5:
        markdown = pathlib.Path(arguments[1]).read_text(encoding="utf-8")
        sys.stdout.write(render(markdown, *arguments[2:]))
        return 0
    if arguments in (["-h"], ["--help"]):
        sys.stdout.write(__doc__)
        return 0
    if arguments not in ([], ["--check"]):
        sys.stderr.write(__doc__)
        return 2
    top = pathlib.Path(__file__).resolve().parent.parent
    control = (top / "debian/control").read_text(encoding="utf-8")
    text = render((top / "CHANGELOG.md").read_text(encoding="utf-8"),
                  control_field(control, "Source"), control_field(control, "Maintainer"),
                  (top / "VERSION").read_text(encoding="utf-8").split()[0])
    target = top / "debian/changelog"
    if arguments == ["--check"]:
        if not target.exists() or target.read_text(encoding="utf-8") != text:
            sys.stderr.write("debian/changelog is not the one made from CHANGELOG.md; "
                             "run tools/debian_changelog.py\n")
            return 1
        return 0
    target.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ChangelogError as error:
        sys.stderr.write(f"debian_changelog.py: {error}\n")
        sys.exit(1)
