"""XFCE's settings through xfconf-query (channel xfce4-desktop unless named)."""

from .tools import XFCONF_QUERY, run

DESKTOP = "xfce4-desktop"


def get(prop, channel=DESKTOP):
    """The value as xfconf-query prints it, or None when it is not set."""
    return run([XFCONF_QUERY, "-c", channel, "-p", prop])


def set(prop, kind, value, channel=DESKTOP):  # noqa: A001 (the tool's own word)
    """Sets a property, creating it with `kind` (string, int, bool...) if missing."""
    run([XFCONF_QUERY, "-c", channel, "-p", prop, "-n", "-t", kind, "-s", str(value)], check=True)


def reset(prop, channel=DESKTOP):
    """Removes a property, so that its default applies."""
    run([XFCONF_QUERY, "-c", channel, "-p", prop, "-r"])


def picture_property(monitor, workspace=0):
    return "/backdrop/screen0/monitor%s/workspace%d/last-image" % (monitor, workspace)


def set_pictures(pictures, style=None, workspaces=4):
    """Puts picture `pictures[monitor]` on every workspace of each monitor."""
    for monitor, picture in pictures.items():
        for workspace in range(workspaces):
            set(picture_property(monitor, workspace), "string", picture)
            if style is not None:
                set("/backdrop/screen0/monitor%s/workspace%d/image-style" % (monitor, workspace),
                    "int", style)


def snapshot(prefixes=("/backdrop/", "/desktop-icons/"), channel=DESKTOP):
    """Every property under the prefixes, arrays included, as text."""
    listing = run([XFCONF_QUERY, "-c", channel, "-l", "-v"], check=True)
    values = {}
    for line in listing.splitlines():
        parts = line.split(None, 1)
        if not parts or not parts[0].startswith(tuple(prefixes)):
            continue
        value = parts[1].strip() if len(parts) > 1 else ""
        if value == "<<UNSUPPORTED>>":  # an array: read it on its own
            value = " ".join((get(parts[0], channel) or "").split())
        values[parts[0]] = value
    return values
