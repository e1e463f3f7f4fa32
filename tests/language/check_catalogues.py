#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every translation under translations/ against the program's texts.

lupdate gathers the texts of the sources afresh; each catalogue must hold exactly those texts
(none missing, none left over from texts that are gone), each with a finished translation that
keeps the source's place markers (%1 ... %9, and %n in every plural form).

usage: check_catalogues.py LUPDATE ROOT FOLDER...
"""
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

MARKER = re.compile(r"%(\d|n)")


def messages(path):
    """(context, source, comment) -> the translation's forms, and whether it is finished."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"), message.findtext("comment") or "")
            translation = message.find("translation")
            forms = [f.text or "" for f in translation.iter("numerusform")]
            if message.get("numerus") != "yes":
                forms = [translation.text or ""]
            finished = translation.get("type") is None and all(forms)
            found[key] = (forms, finished, message.get("numerus") == "yes")
    return found


def main():
    lupdate, root = sys.argv[1], Path(sys.argv[2])
    folders = [str(root / f) for f in sys.argv[3:]]
    catalogues = sorted((root / "translations").glob("kavento_*.ts"))
    if not catalogues:
        print("no catalogue under translations/")
        return 1
    with tempfile.TemporaryDirectory() as scratch:
        fresh = Path(scratch) / "kavento_fresh.ts"
        subprocess.run([lupdate, "-silent", "-locations", "none", *folders, "-ts", str(fresh)],
                       check=True)
        wanted = set(messages(fresh))
    problems = []
    for catalogue in catalogues:
        have = messages(catalogue)
        for key in sorted(wanted - set(have)):
            problems.append(f"{catalogue.name}: missing {key}")
        for key in sorted(set(have) - wanted):
            problems.append(f"{catalogue.name}: no longer in the program {key}")
        for key in sorted(wanted & set(have)):
            forms, finished, numerus = have[key]
            if not finished:
                problems.append(f"{catalogue.name}: not translated {key}")
                continue
            markers = set(MARKER.findall(key[1]))
            for form in forms:
                lacking = markers - set(MARKER.findall(form))
                # A language's singular may say "one" instead of %n; every other marker stays.
                if numerus and len(forms) > 1 and form is forms[0]:
                    lacking.discard("n")
                if lacking:
                    problems.append(f"{catalogue.name}: {form!r} lacks {sorted(lacking)} of {key}")
    for problem in problems:
        print(problem)
    print(f"{len(catalogues)} catalogue(s), {len(wanted)} texts, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
