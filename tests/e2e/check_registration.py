"""Compares the whole-program cases CTest runs with those unittest finds.

CMake reads the cases out of the test modules by their text; this asks
unittest's own loader, so a case CMake's reading misses (an unusual indent,
a method of an inherited class) fails here instead of silently not running.

Usage: check_registration.py <listing written by CMake>
The listing has one <module>.<Class>.<method> per line, and a line
"-<module>" for a module deliberately not registered in this build.
"""

import os
import sys
import unittest


def flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flatten(item)
        else:
            yield item


def main(listing_path):
    here = os.path.dirname(os.path.abspath(__file__))
    suite = unittest.defaultTestLoader.discover(here, pattern="test_*.py", top_level_dir=here)
    errors = unittest.defaultTestLoader.errors
    if errors:
        print("".join(errors), file=sys.stderr)
        return 1
    with open(listing_path, encoding="utf-8") as listing:
        lines = [line.strip() for line in listing if line.strip()]
    left_out = {line[1:] for line in lines if line.startswith("-")}
    registered = {line for line in lines if not line.startswith("-")}
    found = {test.id() for test in flatten(suite) if test.id().split(".")[0] not in left_out}

    for case in sorted(found - registered):
        print(f"not registered with CTest: {case}")
    for case in sorted(registered - found):
        print(f"registered with CTest but not a unittest case: {case}")
    print(f"{len(found & registered)} cases agree")
    return 0 if found == registered else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
