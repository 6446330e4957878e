#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what a desktop needs
to list and start Ondrala: the program, its launcher entry and its icon.

Usage: install_check.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, "bin", "ondrala")
        entry = os.path.join(prefix, "share", "applications", "ondrala.desktop")
        icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "ondrala.svg")
        failures = []
        if not os.access(program, os.X_OK):
            failures.append("bin/ondrala is missing or not executable")
        try:
            with open(entry) as f:
                lines = f.read().splitlines()
            keys = dict(l.split("=", 1) for l in lines[1:] if "=" in l)
            if lines[0] != "[Desktop Entry]":
                failures.append("the launcher entry lacks its group header")
            for key, value in (("Type", "Application"), ("Exec", "ondrala"), ("Icon", "ondrala"),
                               ("Name", "Ondrala")):
                if keys.get(key) != value:
                    failures.append("launcher %s is %r, not %r" % (key, keys.get(key), value))
        except OSError as error:
            failures.append("launcher entry: %s" % error)
        try:
            root = ElementTree.parse(icon).getroot()
            if not root.tag.endswith("svg"):
                failures.append("the icon is not an SVG document")
        except (OSError, ElementTree.ParseError) as error:
            failures.append("icon: %s" % error)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
