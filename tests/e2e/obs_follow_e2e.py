#!/usr/bin/env python3
"""Following OBS Studio: the real ondrala program and the real OBS Studio
(its WebSocket server on, recording to a scratch directory) on a virtual XFCE
desktop with OBS 29 (Debian 12), or in a KDE Plasma session with OBS 30
(Debian 13), in a network namespace of their own with loopback only. OBS's
settings are seeded where the installed OBS keeps them (ondrala_testing.obs).
The test drives OBS as a streamer would, through obs-websocket, and reads
Ondrala through its menu and the desktop's settings.

Usage: obs_follow_e2e.py PROGRAM SCENARIO
Run inside `unshare -n` and `python3 -m ondrala_testing.virtual_desktop run`,
or inside the Debian 13 sandbox and `python3 -m ondrala_testing.plasma_desktop
run --x11` (with tests/pylib on PYTHONPATH).
Scenarios:
  record          following "While Streaming or Recording": a recording
                  started in OBS makes Ondrala live, its stop ends live; a
                  Go Live made by hand outlives a recording's start and stop
  stream          following "While Streaming": OBS streaming to a local RTMP
                  server (ffmpeg -listen) makes Ondrala live, the stream's
                  stop ends live; a recording meanwhile changes nothing
  obs-crash       OBS killed while live: Ondrala stays live and says OBS is
                  gone; End Live by hand puts the desktop back
  wrong-password  OBS refuses the password from its own settings: the
                  submenu says so, and Ondrala carries on
  server-switched-on
                  following "While Streaming or Recording" from the saved
                  preferences while OBS runs with its server off (as a fresh
                  profile has it): the submenu says so; the server then
                  switched on, on another port with a new password, as OBS's
                  settings dialog saves it, and OBS started again: Ondrala,
                  not restarted, follows a recording
"""

import os
import subprocess
import sys
import tempfile
import time

from ondrala_testing import check, desktop_settings, wait_until
from ondrala_testing import obs
from ondrala_testing.program import (Ondrala, restore_journal, scenario_main, state_file,
                                     write_preferences)

FOLLOW_BOTH = "While Streaming or Recording"
GONE = "OBS Studio is gone"
PASSWORD = "s3cret-Pw"


def header(ondrala):
    return ondrala.labels()[0]


def start_obs(scratch, extra_args=()):
    """OBS with its settings where the desktop's programs look for them."""
    studio = obs.ObsStudio(scratch, password=PASSWORD, home=os.environ["HOME"],
                           config_home=os.environ["XDG_CONFIG_HOME"])
    return studio.start(extra_args=extra_args)


def follow_both(ondrala):
    ondrala.click(FOLLOW_BOTH)
    wait_until("following chosen", lambda: FOLLOW_BOTH in ondrala.labels())


def users_desktop(what):
    return desktop_settings.settled_snapshot(what)


def users_desktop_back(before, what):
    desktop_settings.wait_until_back(before, what)
    check(not os.path.exists(state_file()), what + ": the state file is left")
    check(not os.path.exists(restore_journal()), what + ": the restore journal is left")


def following_obs(program, scratch, started):
    """OBS Studio and the program, following it for both outputs, on the
    user's desktop; the studio, the program and the desktop's settings."""
    studio = start_obs(scratch)
    started.append(studio)
    before = users_desktop("before Ondrala starts")
    ondrala = Ondrala(program).start()
    started.append(ondrala)
    follow_both(ondrala)
    return studio, ondrala, before


def scenario_record(program, scratch, started):
    studio, ondrala, before = following_obs(program, scratch, started)

    with studio.client() as client:
        # Ondrala connects on its own (asked at once when following is
        # chosen); a recording started before that is still followed.
        begun = time.monotonic()
        client.start_record()
        wait_until("live because OBS records", ondrala.is_live_in_menu, timeout=15)
        print("live %.2f s after StartRecord" % (time.monotonic() - begun))
        client.stop_record()
        wait_until("live ended with the recording", lambda: not ondrala.is_live_in_menu(),
                   timeout=15)
        users_desktop_back(before, "after the recording stopped")
        check(len(studio.recordings_made()) == 1, "one recording: %r" % studio.recordings_made())

        # Begun by hand: OBS's recording does not end it.
        ondrala.go_live()
        client.start_record()
        client.stop_record()
        # Both events reach Ondrala as they reached this client; nothing is
        # to happen, so there is no change to wait for: a moment's grace.
        time.sleep(1.5)
        check(ondrala.is_live_in_menu(), "a Go Live made by hand was ended by OBS")
        ondrala.end_live()
        users_desktop_back(before, "after End Live")


RTMP_SINK = ["/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-listen", "1",
             "-i", "rtmp://127.0.0.1:1935/live/ondrala", "-c", "copy", "-f", "null", "-"]


def scenario_stream(program, scratch, started):
    studio = start_obs(scratch)
    started.append(studio)
    before = users_desktop("before Ondrala starts")
    ondrala = Ondrala(program).start()
    started.append(ondrala)
    ondrala.click("While Streaming")
    wait_until("following the stream", lambda: "While Streaming" in ondrala.labels())
    # The one publisher the local server takes; it ends when the stream does.
    sink = subprocess.Popen(RTMP_SINK, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    started.append(Sink(sink))
    # Not by connecting: the server would take that for its one publisher.
    wait_until("the RTMP server listening", lambda: listening(1935))
    with studio.client() as client:
        # Not followed: a recording alone leaves the desktop as it is.
        client.start_record()
        client.request("StartStream")
        client.wait_event("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_STARTED", 20)
        wait_until("live because OBS streams", ondrala.is_live_in_menu, timeout=15)
        client.stop_record()
        client.request("StopStream")
        client.wait_event("StreamStateChanged", "OBS_WEBSOCKET_OUTPUT_STOPPED", 20)
        wait_until("live ended with the stream", lambda: not ondrala.is_live_in_menu(),
                   timeout=15)
    users_desktop_back(before, "after the stream stopped")


def listening(port):
    """Whether a TCP socket of this network namespace listens on `port`."""
    with open("/proc/net/tcp") as table:
        return any(fields[1].endswith(":%04X" % port) and fields[3] == "0A"
                   for fields in (line.split() for line in list(table)[1:]))


class Sink:
    """The RTMP server, stopped with the others."""

    def __init__(self, process):
        self.process = process

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


def scenario_obs_crash(program, scratch, started):
    studio, ondrala, before = following_obs(program, scratch, started)
    with studio.client() as client:
        client.start_record()
        wait_until("live because OBS records", ondrala.is_live_in_menu, timeout=15)
    studio.kill()
    wait_until("the header saying OBS is gone", lambda: GONE in header(ondrala), timeout=15)
    check(ondrala.is_live_in_menu(), "still live after OBS crashed")
    check(os.path.exists(state_file()), "the session is kept")
    ondrala.end_live()
    check(GONE not in header(ondrala), "the header after End Live: %r" % header(ondrala))
    users_desktop_back(before, "after End Live")


def scenario_wrong_password(program, scratch, started):
    # For this run only, OBS wants another password than its settings say.
    studio = start_obs(scratch, extra_args=["--websocket_password", "not-" + PASSWORD])
    started.append(studio)
    ondrala = Ondrala(program).start()
    started.append(ondrala)
    follow_both(ondrala)
    reason = wait_until("the reason in the Follow OBS submenu", lambda: [
        label for label in ondrala.labels() if "password" in label.lower()], timeout=15)
    check(len(reason) == 1, "one message: %r" % reason)
    check(PASSWORD not in " ".join(ondrala.labels()), "the password shown in the menu")
    check(PASSWORD not in ondrala.output(), "the password in Ondrala's output")
    check(ondrala.running(), "Ondrala still runs")
    check(not ondrala.is_live_in_menu(), "not live")


SERVER_OFF = "OBS Studio's WebSocket server is off"
# What the user then saves in OBS's WebSocket server settings.
NEW_PORT, NEW_PASSWORD = 4466, "n3w-Pw-saved"


def checked(ondrala, label):
    """Whether the menu's entry with this label carries its check mark."""
    found = []

    def walk(node):
        _, props, children = node
        if props.get("label") == label:
            found.append(props.get("toggle-state", 0) == 1)
        for child in children:
            walk(child)
    walk(ondrala.menu.layout(["label", "toggle-state"]))
    check(len(found) == 1, "one menu entry %r: %r" % (label, ondrala.labels()))
    return found[0]


def scenario_server_switched_on(program, scratch, started):
    studio = obs.ObsStudio(scratch, password=PASSWORD, server_enabled=False,
                           home=os.environ["HOME"], config_home=os.environ["XDG_CONFIG_HOME"])
    started.append(studio)
    studio.start()
    check(not obs.port_open(studio.port), "OBS serves on port %d with its server off"
          % studio.port)
    before = users_desktop("before Ondrala starts")
    write_preferences(followOBS="stream+record")
    ondrala = Ondrala(program).start()
    started.append(ondrala)
    check(checked(ondrala, FOLLOW_BOTH), "the saved choice %r not checked" % FOLLOW_BOTH)
    wait_until("the server being off in the Follow OBS submenu",
               lambda: any(SERVER_OFF in label for label in ondrala.labels()), timeout=15)

    # OBS's dialog saves the settings and restarts the server; here OBS
    # itself starts again with them (it reads them only at start).
    check(studio.stop() == 0, "OBS's clean exit")
    studio.switch_server_on(NEW_PORT, NEW_PASSWORD)
    studio.start()
    with studio.client() as client:
        client.start_record()
        wait_until("live because OBS records", ondrala.is_live_in_menu, timeout=15)
        client.stop_record()
        wait_until("live ended with the recording", lambda: not ondrala.is_live_in_menu(),
                   timeout=15)
    users_desktop_back(before, "after the recording stopped")
    check(len(studio.recordings_made()) == 1, "one recording: %r" % studio.recordings_made())
    check(not any(SERVER_OFF in label for label in ondrala.labels()),
          "the server still said to be off: %r" % ondrala.labels())
    check(NEW_PASSWORD not in ondrala.output(), "the password in Ondrala's output")
    check(ondrala.running(), "Ondrala still runs")


SCENARIOS = {"record": scenario_record, "stream": scenario_stream,
             "obs-crash": scenario_obs_crash,
             "wrong-password": scenario_wrong_password,
             "server-switched-on": scenario_server_switched_on}


def show_obs_logs(started):
    for process in started:
        if isinstance(process, obs.ObsStudio):
            print("--- OBS log ---\n" + process.log_tail(), file=sys.stderr)


def in_scratch(scenario):
    """`scenario(program, scratch, started)` with a scratch folder of its own
    for OBS Studio, as scenario_main runs it."""
    return lambda program, started: scenario(program, tempfile.mkdtemp(prefix="ondrala-obs-"),
                                             started)


def main():
    obs.loopback_up()
    return scenario_main(__doc__, {name: in_scratch(scenario)
                                   for name, scenario in SCENARIOS.items()},
                         sys.argv, on_failure=show_obs_logs)


if __name__ == "__main__":
    sys.exit(main())
