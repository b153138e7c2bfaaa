#!/usr/bin/env python3
"""scripts/check-test-cases against a small made-up build: a program that lists three cases, one a
row of a table, and ctest entries that run them in the ways a registration can go wrong.

Usage: check_test_cases_test.py <scripts/check-test-cases>
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

LISTING = """Running main() from gtest_main.cc
Lookup.
  FindsTheModule
  RefusesAnEmptyPath
Rows/Outcome.  # TypeParam = int
  StatusAndDialog/StrictPass  # GetParam() = 4-byte object <01-00 00-00>
"""

# name | entries as (name, --gtest_filter or None for none) | exit code | text the output must hold
CASES = [
    ("EveryCaseOneEntry", [("a.1", "Lookup.FindsTheModule"), ("a.2", "Lookup.RefusesAnEmptyPath"),
                           ("a.3", "Rows/Outcome.StatusAndDialog/StrictPass")], 0, "every one of the 3 cases"),
    ("OneEntryPerSuite", [("a.Lookup", "Lookup.*"), ("a.Rows", "Rows/Outcome.*")], 0, "every one of the 3 cases"),
    ("NoFilterRunsAll", [("a.all", None)], 0, "every one of the 3 cases"),
    ("ARowLeftOut", [("a.Lookup", "Lookup.*")], 1, "no ctest entry runs Rows/Outcome.StatusAndDialog/StrictPass"),
    ("NegativePatternLeavesOneOut", [("a.most", "*-Lookup.Refuses*")], 1, "no ctest entry runs Lookup.RefusesAnEmptyPath"),
    ("CaseRunTwice", [("a.all", "*"), ("a.1", "Lookup.FindsTheModule")], 1,
     "Lookup.FindsTheModule is run by 2 entries"),
    ("EntryOfARenamedCase", [("a.all", "*"), ("a.old", "Lookup.FindsTheOldModule")], 1,
     "entry a.old runs no case"),
    ("ProgramWithoutEntries", [], 1, "no ctest entry runs it"),
]


def main():
    check = pathlib.Path(sys.argv[1]).resolve()
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        program = scratch / "lookup_test"
        program.write_text("#!/bin/sh\n[ \"$1\" = --gtest_list_tests ] || exit 3\ncat <<'EOF'\n" + LISTING + "EOF\n")
        program.chmod(0o755)
        build = scratch / "build"
        (build / "test-programs").mkdir(parents=True)
        (build / "test-programs" / "lookup_test.txt").write_text(f"program={program}\nemulator=\nargs=\nenvironment=\n")
        for name, entries, expected_code, expected_text in CASES:
            tests = [{"name": entry, "command": [str(program)] + ([f"--gtest_filter={chosen}"] if chosen else [])}
                     for entry, chosen in entries]
            # An entry of another program never counts for this one.
            tests.append({"name": "b.other", "command": ["/bin/true", "--gtest_filter=*"]})
            shown = scratch / "shown.json"
            shown.write_text(json.dumps({"kind": "ctestInfo", "tests": tests}))
            ctest = scratch / "ctest"
            # Asked from inside the build, ctest would write over the logs of the run the check is in.
            ctest.write_text(f"#!/bin/sh\n[ \"$(pwd -P)\" != \"{build.resolve()}\" ] || exit 9\ncat {shown}\n")
            ctest.chmod(0o755)
            result = subprocess.run([sys.executable, str(check), str(build), str(ctest)],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if result.returncode != expected_code or expected_text not in result.stdout:
                failures += 1
                print(f"FAILED {name}: exit {result.returncode} (expected {expected_code}), "
                      f"wanted {expected_text!r} in:\n{result.stdout}")
            else:
                print(f"ok {name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
