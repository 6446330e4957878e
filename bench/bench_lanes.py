"""The desktops bench/lane-bench.py measures ondrala on: each lane's session,
the program's environment there, the user's desktop the bench starts from,
the bus messages that stamp "settings held" and the minimal script's
command lines. See lane-bench.py for what each stamp means."""

import os
import re
import subprocess

from ondrala_testing import gnome_version, plasma, plasma_version
from ondrala_testing.gnome_desktop import GnomeDesktop
from ondrala_testing.plasma_desktop import PlasmaDesktop
from ondrala_testing.tools import GSETTINGS, run
from ondrala_testing.virtual_desktop import VirtualDesktop

HERE = os.path.dirname(os.path.abspath(__file__))
# One [name] of a KConfig group line such as [Containments][1][Wallpaper].
GROUP = re.compile(r"\[((?:[^\]\\]|\\.)*)\]")
BACKDROP_COLOUR = "#2B2B2B"  # ondrala's default backdrop, as its picture is named


def stamp(message):
    return float(message["time"])


def remove_kconfig_key(path, groups, key):
    """Removes `key` from each of `groups` (tuples of names, as
    plasma.read_kconfig gives them) in a KConfig file, the rest as it is;
    Plasma 5's and 6's own tools (kwriteconfig5/6) would do the same."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines(keepends=True)
    kept, current = [], ()
    for line in lines:
        text = line.strip()
        if text.startswith("["):
            current = tuple(GROUP.findall(text))
        elif current in groups and text.split("=", 1)[0].strip() == key:
            continue
        kept.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(kept)


class Xfce:
    """Wake-ups and start-up only: bench/desktop-bench.py times the steps."""

    def __init__(self, extension_dir=None):
        pass

    name = "XFCE 4.18 (X11, two monitors)"
    program_env = {}
    rules = []
    has_steps = False

    def session(self, keep=False):
        return VirtualDesktop(monitors=2, keep=keep)

    def set_user_desktop(self):
        pass


class Gnome:
    name = "GNOME Shell (Wayland, two monitors)"
    program_env = {"QT_QPA_PLATFORM": "wayland"}
    rules = ["type='signal',interface='ca.desrt.dconf.Writer',member='Notify'"]
    has_steps = True
    calls_name = "dconf Notify signals for the keys"
    PICTURES = ("file:///usr/share/backgrounds/gnome/blobs-l.svg",
                "file:///usr/share/backgrounds/gnome/blobs-d.svg")
    # Every key a step changes, as dconf names them.
    KEYS = ["/org/gnome/desktop/background/" + k for k in (
        "picture-options", "color-shading-type", "primary-color", "picture-uri",
        "picture-uri-dark")] + ["/org/gnome/shell/enabled-extensions",
                                "/org/gnome/shell/disabled-extensions",
                                "/org/gnome/desktop/notifications/show-banners"]
    SCRIPT = os.path.join(HERE, "reference-live-gnome.sh")

    def __init__(self, extension_dir=None):
        self.extension_dir = extension_dir
        self.name = "GNOME Shell %d (Wayland, two monitors)" % gnome_version.installed().major

    def session(self, keep=False):
        return GnomeDesktop(keep=keep, extension_dir=self.extension_dir)

    def set_user_desktop(self):
        for key, value in zip(("picture-uri", "picture-uri-dark"), self.PICTURES):
            run([GSETTINGS, "set", "org.gnome.desktop.background", key, value], check=True)

    @staticmethod
    def notified_keys(message):
        """The keys one Notify names: a prefix, and paths under it ("" for
        the prefix itself); the last argument is the change's tag."""
        prefix, paths = message["args"][0], message["args"][1:-1]
        return [prefix + p for p in paths]

    def settings_held(self, messages, since, until, who=None):
        """(the last of every key's last Notify, Notify count) from `since`,
        or None while a key has not been notified. dconf's writer sends every
        Notify, whoever wrote: `until` and `who` do not apply."""
        last, count = {}, 0
        for m in messages:
            if m.get("member") != "Notify" or stamp(m) < since:
                continue
            keys = [k for k in self.notified_keys(m) if k in self.KEYS]
            count += bool(keys)
            for key in keys:
                last[key] = stamp(m)
        if len(last) < len(self.KEYS):
            return None
        return max(last.values()), count

    def slowest(self, messages, since, until, who=None):
        """Nothing to pair: dconf's changes come as signals."""
        return None

    def minimal_live(self, backdrop):
        return ["/bin/bash", self.SCRIPT, "minimal-live", "file://" + backdrop, BACKDROP_COLOUR]

    def minimal_restore(self):
        return ["/bin/bash", self.SCRIPT, "minimal-restore", *self.PICTURES]

    def after_script(self):
        pass


class Plasma:
    name = "KDE Plasma (Wayland, two outputs)"
    program_env = {"QT_QPA_PLATFORM": "wayland"}
    rules = ["type='method_call',interface='org.kde.PlasmaShell',member='evaluateScript'",
             "type='method_return',sender='org.kde.plasmashell'",
             "type='error',sender='org.kde.plasmashell'"]
    has_steps = True
    calls_name = "its evaluateScript calls"
    PICTURES = ["/usr/share/wallpapers/Next/contents/images/1280x1024.png",
                "/usr/share/wallpapers/Next/contents/images/1024x768.png"]
    SCRIPT = os.path.join(HERE, "reference-live-plasma.sh")

    def __init__(self, extension_dir=None):
        self.version = plasma_version.installed()
        self.name = "KDE Plasma %d (Wayland, two outputs)" % self.version.major

    def session(self, keep=False):
        return PlasmaDesktop(keep=keep)

    def set_user_desktop(self):
        subprocess.run(self.minimal_restore(), check=True, capture_output=True, timeout=60)
        self.after_script()

    def settings_held(self, messages, since, until, who=None):
        """(the last evaluateScript's method return, call count) among the
        calls from `since` (to `until`) by senders `who` accepts, or None
        while a call has no answer."""
        pairs = self.calls(messages, since, until, who)
        if not pairs or any(answer is None for _, answer in pairs):
            return None
        return max(stamp(answer) for _, answer in pairs), len(pairs)

    def slowest(self, messages, since, until, who=None):
        """The longest call's time and its script's first line, to trace a
        slow step to plasmashell."""
        pairs = [(stamp(a) - stamp(c), c["args"][0] if c["args"] else "")
                 for c, a in self.calls(messages, since, until, who) if a is not None]
        return max(pairs) if pairs else None

    @staticmethod
    def calls(messages, since, until, who):
        """(call, its answer or None) of every evaluateScript call."""
        calls = [m for m in messages if m["type"] == "method call"
                 and m.get("member") == "evaluateScript" and stamp(m) >= since
                 and (until is None or stamp(m) <= until) and (who is None or who(m["sender"]))]
        return [(call, next((m for m in messages if m["type"] in ("method return", "error")
                             and m.get("reply_serial") == call.get("serial")
                             and m.get("destination") == call.get("sender")), None))
                for call in calls]

    def minimal_live(self, backdrop):
        return ["/bin/bash", self.SCRIPT, "minimal-live", backdrop]

    def minimal_restore(self):
        return ["/bin/bash", self.SCRIPT, "minimal-restore", *self.PICTURES]

    def after_script(self):
        """The user's desktop again: FillMode never set, as on a new
        profile. plasmashell saves its pending changes first (a reload does),
        then the key goes from the file and every desktop reads it again."""
        ids = [c["id"] for c in plasma.containments()]
        reload = "var ids = %s; for (var i = 0; i < ids.length; i++) desktopById(ids[i]).reloadConfig();" % ids
        plasma.evaluate_script(reload)
        remove_kconfig_key(plasma.appletsrc_path(), [
            ("Containments", str(i), "Wallpaper", "org.kde.image", "General") for i in ids],
            "FillMode")
        plasma.evaluate_script(reload)
        left = [c["id"] for c in plasma.containments() if "FillMode" in c["config"]]
        if left:
            raise RuntimeError("FillMode still set on desktops %s" % left)


LANES = {"xfce": Xfce, "gnome": Gnome, "plasma": Plasma}
