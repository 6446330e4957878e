"""The user's desktop settings that going live changes, read from the running
desktop (named by XDG_CURRENT_DESKTOP), for drivers that run on more than one
desktop and check that End Live gave them back exactly:

- XFCE: xfconf's backdrop and desktop-icon properties;
- KDE Plasma: every containment's wallpaper as plasmashell shows it and as
  its appletsrc file has it, without the keys that only record where Plasma
  laid things out.
"""

import os

from . import plasma, xfconf
from .waiting import Failure, wait_until


def _desktop():
    desktop = os.environ.get("XDG_CURRENT_DESKTOP", "")
    if desktop not in ("XFCE", "KDE"):
        raise Failure("no desktop settings known for XDG_CURRENT_DESKTOP=%r" % desktop)
    return desktop


def _plasma_wallpapers():
    shown = [(c["id"], c["plugin"], c["config"]) for c in plasma.containments()]
    on_disk = {k: (v if len(k) > 2 else {"wallpaperplugin": v.get("wallpaperplugin")})
               for k, v in plasma.appletsrc_groups().items()
               if "Wallpaper" in k or len(k) == 2 and "wallpaperplugin" in v}
    return shown, on_disk


def _plasma_settled():
    """The wallpapers once the file says what plasmashell shows (plasmashell
    writes it lazily, seconds after a fresh session's start), else None."""
    shown, on_disk = _plasma_wallpapers()
    if not shown:
        return None  # no desktop yet: nothing to compare with later
    for ident, plugin, config in shown:
        key = ("Containments", str(ident))
        if on_disk.get(key, {}).get("wallpaperplugin") != plugin:
            return None
        if on_disk.get(key + ("Wallpaper", plugin, "General"), {}) != config:
            return None
    return shown, on_disk


def snapshot():
    """The settings as they are now."""
    if _desktop() == "XFCE":
        return xfconf.snapshot()
    return _plasma_wallpapers()


def settled_snapshot(what):
    """The settings to compare with later: on Plasma, once its file has
    caught up with what it shows."""
    if _desktop() == "XFCE":
        return xfconf.snapshot()
    return wait_until(what + ": Plasma's wallpaper settings on disk", _plasma_settled,
                      timeout=30, step=0.5)


def wait_until_back(before, what):
    """Waits until the settings are `before` again: xfconf has them within
    moments; Plasma's file follows what it shows within seconds, and each
    look asks plasmashell to run a script."""
    timeout, step = (15, 0.05) if _desktop() == "XFCE" else (30, 0.5)
    try:
        wait_until(what + ": the user's desktop settings", lambda: snapshot() == before,
                   timeout=timeout, step=step)
    except Failure:
        raise Failure("%s: not exactly the user's desktop settings:\n before %r\n now    %r"
                      % (what, before, snapshot()))
