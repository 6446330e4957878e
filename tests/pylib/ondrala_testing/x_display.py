"""X displays for the desktop sessions: display numbers claimed so that
sessions started side by side stay apart, X servers started on them (Xvfb,
or Xorg with the dummy driver for two monitors), the sockets a Wayland
compositor hands to its Xwayland, and what a server leaves behind given back."""

import os
import shutil
import socket
import subprocess

from . import processes
from .session_base import READY_TIMEOUT, read_file, read_line, write_file
from .tools import XRANDR, run
from .waiting import Failure

XORG = "/usr/bin/Xorg"
XVFB = "/usr/bin/Xvfb"
XDPYINFO = "/usr/bin/xdpyinfo"

# Claims on X display numbers: the X servers here write no lock files, and
# one in another network namespace would take over the socket in
# /tmp/.X11-unix. A claim is a directory holding the PID of its X server; a
# claim whose server is gone is stale and taken over.
CLAIMS = "/tmp/.ondrala-x-displays"
DISPLAY_NUMBERS = range(20, 300)

XORG_CONFIG = """\
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 64000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "960x1080" 85.25 960 1032 1136 1312 1080 1083 1093 1120 -hsync +vsync
    Modeline "1920x1080" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "960x1080"
        Virtual 1920 1080
    EndSubSection
EndSection
"""


def claim_display():
    os.makedirs(CLAIMS, exist_ok=True)
    try:
        os.chmod(CLAIMS, 0o1777)
    except OSError:
        pass
    for number in DISPLAY_NUMBERS:
        if os.path.exists(x_socket(number)) or os.path.exists(x_lock(number)):
            continue
        claim = os.path.join(CLAIMS, str(number))
        try:
            os.mkdir(claim)
        except FileExistsError:
            owner = read_file(os.path.join(claim, "pid"))
            # Owned by a live server, or being set up right now: not ours.
            if not owner or processes.alive(int(owner)):
                continue
            shutil.rmtree(claim, ignore_errors=True)
            try:
                os.mkdir(claim)
            except FileExistsError:
                continue
        write_file(os.path.join(claim, "pid"), str(os.getpid()))
        return number
    raise Failure("no free X display number")


def release_display(number):
    shutil.rmtree(os.path.join(CLAIMS, str(number)), ignore_errors=True)


def release_claim(session, claim_file="display-claim"):
    """Gives back the display number the session claimed in `claim_file`."""
    number = read_file(session.path(claim_file))
    if number:
        release_display(number)
        os.remove(session.path(claim_file))


def name_claim_owner(number, pid):
    """Names the server that now holds display `number`'s claim."""
    write_file(os.path.join(CLAIMS, str(number), "pid"), str(pid))


def x_socket(number):
    return "/tmp/.X11-unix/X%d" % number


def x_lock(number):
    return "/tmp/.X%d-lock" % number


def start_x_server(session, two_monitors, claim_file="display-claim", log_name="xorg"):
    """Starts the session's X server (Xorg with the dummy driver when
    `two_monitors`, else Xvfb with one 1920x1080 screen), its display number
    claimed in the session's `claim_file`; its display number once it accepts
    clients."""
    log = session.log(log_name)
    for _ in range(5):
        number = claim_display()
        write_file(session.path(claim_file), str(number))
        if two_monitors:
            write_file(session.path("xorg.conf"), XORG_CONFIG)
            argv = [XORG, ":%d" % number, "-config", session.path("xorg.conf"),
                    "-logfile", session.log("xorg-server"), "-noreset", "-novtswitch",
                    "-sharevts", "-nolisten", "tcp"]
        else:
            argv = [XVFB, ":%d" % number, "-screen", "0", "1920x1080x24", "-nolisten",
                    "tcp", "-noreset"]
        # -displayfd reports the number once the server accepts clients.
        ready, report = os.pipe()
        with open(log, "ab") as out:
            server = subprocess.Popen(argv + ["-displayfd", str(report)], pass_fds=(report,),
                                      stdout=out, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL, start_new_session=True)
        os.close(report)
        name_claim_owner(number, server.pid)
        reported = read_line(ready, READY_TIMEOUT)
        os.close(ready)
        if reported == str(number):
            session.record(server)
            return number
        # Lost a race for the number to a server we could not see: next one.
        server.kill()
        server.wait()
        release_display(number)
    raise Failure("the X server did not start (see %s)" % log)


def arrange_two_monitors(session):
    """DUMMY0 and DUMMY1 of the dummy driver side by side, 960x1080 each."""
    run([XRANDR, "--addmode", "DUMMY1", "960x1080"], env=session.env)
    run([XRANDR, "--output", "DUMMY0", "--mode", "960x1080", "--pos", "0x0", "--primary",
         "--output", "DUMMY1", "--mode", "960x1080", "--pos", "960x0", "--fb", "1920x1080"],
        check=True, env=session.env)
    if "DUMMY1" not in (run([XRANDR, "--listactivemonitors"], env=session.env) or ""):
        raise Failure("DUMMY1 did not come up (see %s)" % session.log("xorg-server"))


def accepts_clients(env):
    """The X server of `env`'s DISPLAY answers."""
    return run([XDPYINFO, "-display", env["DISPLAY"]], env=env) is not None


def listen_on_display(number):
    """Takes X display `number` the way an X server does: its lock file and
    its two listening sockets (the file and the abstract one), which a
    Wayland compositor hands to Xwayland. Returns the sockets, or None when
    the number is taken."""
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    try:
        lock = os.open(x_lock(number), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except FileExistsError:
        return None
    os.write(lock, b"%10d\n" % os.getpid())
    os.close(lock)
    sockets = []
    try:
        for address in (x_socket(number), "\0" + x_socket(number)):
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sockets.append(listener)
            listener.bind(address)
            listener.listen(128)
    except OSError:
        for listener in sockets:
            listener.close()
        if len(sockets) > 1:
            # The file was ours; the abstract name belongs to someone else.
            os.remove(x_socket(number))
        os.remove(x_lock(number))
        return None
    return sockets


def give_back_display(number):
    """Removes what a server that did not clean up left of display `number`
    (KWin leaves the sockets made for it; a killed Xorg its lock); a lock
    of a live server, which may have taken the number since, stays."""
    owner = read_file(x_lock(number))
    if owner.isdigit() and int(owner) != os.getpid() and processes.alive(int(owner)):
        return
    for path in (x_socket(number), x_lock(number)):
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
