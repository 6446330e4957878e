"""What differs between the GNOME Shell sessions the tests drive: 43
(Debian 12) and 48 (Debian 13), by the installed shell's major version.

    version = gnome_version.installed()
    version.major, version.loads_modules, version.session_manager_mode
"""

import functools
import json
import os
import re
import subprocess

from .waiting import Failure

GNOME_SHELL = "/usr/bin/gnome-shell"


class ShellVersion:
    def __init__(self, major):
        self.major = major
        # GNOME Shell 45 and later load extensions as ES modules only; 43
        # and 44 only with the legacy imports.
        self.loads_modules = major >= 45
        # How gnome-session runs without a systemd user instance: 43's
        # --builtin starts the session itself; 48 has no such mode, but as
        # the service it is under systemd it serves org.gnome.SessionManager
        # just the same (and says it has no systemd to tell).
        self.session_manager_mode = "--builtin" if major < 48 else "--systemd-service"

    def accepts(self, extension_dir):
        """Whether the extension in `extension_dir` names this shell in its
        metadata's shell-version (the shell refuses it otherwise)."""
        try:
            with open(os.path.join(extension_dir, "metadata.json")) as f:
                versions = json.load(f).get("shell-version", [])
        except (OSError, ValueError):
            return False
        return str(self.major) in versions

    def __repr__(self):
        return "ShellVersion(%d)" % self.major


@functools.lru_cache(maxsize=None)
def installed():
    """The installed GNOME Shell's version ("GNOME Shell 48.7")."""
    if not os.path.exists(GNOME_SHELL):
        raise Failure("no GNOME Shell here (%s)" % GNOME_SHELL)
    result = subprocess.run([GNOME_SHELL, "--version"], capture_output=True, text=True,
                            timeout=60, env={"PATH": "/usr/bin:/bin"})
    match = re.search(r"GNOME Shell (\d+)\.", result.stdout)
    if result.returncode != 0 or not match:
        raise Failure("gnome-shell --version said nothing usable (%d): %s"
                      % (result.returncode, (result.stdout + result.stderr).strip()))
    return ShellVersion(int(match.group(1)))
