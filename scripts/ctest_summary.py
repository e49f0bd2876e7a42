#!/usr/bin/env python3
"""Prints a CTest JUnit report as the test command shows it: each failed test
with its whole output, then one line of totals. Exit status 1 when a test
failed or the report is missing."""
import sys
import xml.etree.ElementTree as ET

report, log = sys.argv[1], sys.argv[2]
try:
    suite = ET.parse(report).getroot()
except (OSError, ET.ParseError) as error:
    print(f"no test report ({error}); what ctest printed is in {log}", file=sys.stderr)
    sys.exit(1)

passed = failed = skipped = 0
failures = []
for case in suite.iter("testcase"):
    status = case.get("status", "")
    if case.find("failure") is not None or case.find("error") is not None or status == "fail":
        failed += 1
        out = case.find("system-out")
        failures.append((case.get("name"), case.get("time"), out.text if out is not None and out.text else ""))
    elif case.find("skipped") is not None or status in ("notrun", "disabled"):
        skipped += 1
    else:
        passed += 1

for name, seconds, output in failures:
    print(f"---- FAILED {name} ({seconds} s) ----", file=sys.stderr)
    print(output.rstrip(), file=sys.stderr)
if failures:
    print(f"failed: {', '.join(name for name, _, _ in failures)}", file=sys.stderr)
print(f"{passed} passed, {failed} failed, {skipped} skipped or disabled (log: {log})")
sys.exit(1 if failed else 0)
