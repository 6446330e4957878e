"""OBS Studio for a test: its configuration seeded in a directory of the
test's own (WebSocket server on, recording to mkv in a scratch directory, no
first-run wizard), started on the caller's display, stopped by PID; and a
small obs-websocket 5 client, on the standard library only, to drive it.

The server's settings are seeded where the installed OBS keeps them: OBS 28
and 29 in global.ini's [OBSWebSocket] section, OBS 30 and later in
plugin_config/obs-websocket/config.json (OBS 30 would move a section it
found there into that file at start, so the section is left out).

Run it inside a private network namespace with loopback up (see
`loopback_up`): OBS's server listens on every interface, and a namespace made
by `unshare -n` starts with `lo` down, where connecting to 127.0.0.1 fails
with "Network is unreachable"."""

import base64
import fcntl
import hashlib
import json
import functools
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time

from ondrala_testing.waiting import Failure, wait_until

PROFILE = "OndralaTest"
OUTPUTS = 64  # the Outputs event subscription
# OBS's log line once its main window is up and its modules loaded.
STARTUP_COMPLETE = "==== Startup complete"
NOT_READY = 207  # obs-websocket's request status while OBS is loading
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1


def loopback_up():
    """Brings `lo` up in this network namespace when it is down (as in a fresh
    `unshare -n` namespace); the kernel then gives it 127.0.0.1 and ::1.
    Asks the kernel directly: /sys/class/net still shows the namespace that
    mounted /sys, where `lo` is up. Needs the right to configure the
    namespace's network, which its creator has."""
    request = struct.pack("16sH14x", b"lo", 0)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        if flags & IFF_UP:
            return
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


@functools.lru_cache(maxsize=None)
def installed_version():
    """The installed OBS's version as (major, minor, patch), from `obs
    --version` ("OBS Studio - 30.2.3.1-3", Debian's build numbers after the
    third part), which answers without a display."""
    result = subprocess.run(["obs", "--version"], capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, timeout=30)
    found = re.search(r"OBS Studio - (\d+)\.(\d+)\.(\d+)", result.stdout)
    if not found:
        raise Failure("no version in `obs --version`: %r %r" % (result.stdout, result.stderr))
    return tuple(int(part) for part in found.groups())


def keeps_server_settings_in_json(version=None):
    """Whether this OBS keeps its WebSocket server's settings in
    plugin_config/obs-websocket/config.json (30 and later) rather than in
    global.ini (28 and 29)."""
    return (version or installed_version()) >= (30, 0, 0)


def last_version(version):
    """OBS's LastVersion key for a version (29.0.2 is 29 << 24 | 0 << 16 |
    2). With the running version there, or with FirstRun=true ("the first
    run happened already"), OBS skips its auto-configuration wizard."""
    major, minor, patch = version
    return major << 24 | minor << 16 | patch


def websocket_config_json(config_home):
    return os.path.join(config_home, "obs-studio", "plugin_config", "obs-websocket",
                        "config.json")


def write_websocket_config(config_home, port=4455, password=None, server_enabled=True):
    """The server's settings as OBS 30's dialog saves them: config.json
    replaced whole (OBS writes a new file and renames it over the old). OBS
    reads it only at start, so change it while OBS is stopped."""
    path = websocket_config_json(config_home)
    _write(path + ".tmp", json.dumps({
        "alerts_enabled": False,
        "auth_required": password is not None,
        "first_load": False,
        "server_enabled": server_enabled,
        "server_password": password or "",
        "server_port": port,
    }, indent=4))
    os.replace(path + ".tmp", path)


def global_ini(version, port, password, server_enabled):
    """global.ini's lines; the server's section only for an OBS that reads
    it there."""
    lines = [
        "[General]",
        "FirstRun=true",
        "LastVersion=%d" % last_version(version),
        "",
        "[Basic]",
        "Profile=" + PROFILE,
        "ProfileDir=" + PROFILE,
        "SceneCollection=" + PROFILE,
        "SceneCollectionFile=" + PROFILE,
        "",
    ]
    if keeps_server_settings_in_json(version):
        return lines
    return lines + [
        "[OBSWebSocket]",
        "FirstLoad=false",
        "ServerEnabled=" + ("true" if server_enabled else "false"),
        "ServerPort=%d" % port,
        "AlertsEnabled=false",
        "AuthRequired=" + ("true" if password is not None else "false"),
        "ServerPassword=" + (password or ""),
        "",
    ]


def seed_config(config_home, recordings, port=4455, password=None, server_enabled=True,
                version=None):
    """Writes OBS's global.ini, the WebSocket server's settings where the
    installed OBS (or `version`) keeps them, and a profile under
    `config_home`/obs-studio. OBS rewrites global.ini when it exits, so
    change it only while OBS is stopped. No comments inside the ini files:
    OBS keeps its own format."""
    version = version or installed_version()
    base = os.path.join(config_home, "obs-studio")
    _write(os.path.join(base, "global.ini"),
           "\n".join(global_ini(version, port, password, server_enabled)))
    if keeps_server_settings_in_json(version):
        write_websocket_config(config_home, port, password, server_enabled)
    profile = os.path.join(base, "basic", "profiles", PROFILE)
    _write(os.path.join(profile, "basic.ini"), "\n".join([
        "[General]",
        "Name=" + PROFILE,
        "[Output]",
        "Mode=Simple",
        "[SimpleOutput]",
        "FilePath=" + os.path.abspath(recordings),
        "RecFormat=mkv",
        "RecQuality=Stream",
        "StreamEncoder=x264",
        "",
    ]))
    # A local RTMP sink (ffmpeg -listen 1) can take the stream if a test wants one.
    _write(os.path.join(profile, "service.json"), json.dumps({
        "type": "rtmp_custom",
        "settings": {"server": "rtmp://127.0.0.1:1935/live", "key": "ondrala", "use_auth": False},
    }))
    os.makedirs(recordings, exist_ok=True)


def port_open(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


class ObsStudio:
    """One OBS process with a seeded configuration. `home` and `config_home`
    default to directories under `directory`; pass a desktop's own HOME and
    XDG_CONFIG_HOME so that the program under test reads the same global.ini."""

    def __init__(self, directory, port=4455, password=None, server_enabled=True,
                 home=None, config_home=None, env=None):
        self.directory = directory
        self.port = port
        self.password = password
        self.home = home or os.path.join(directory, "home")
        self.config_home = config_home or os.path.join(self.home, ".config")
        self.recordings = os.path.join(directory, "recordings")
        self.log_path = os.path.join(directory, "obs.log")
        self.env = dict(env if env is not None else os.environ)
        self.process = None
        self.version = installed_version()
        self.server_enabled = server_enabled
        os.makedirs(self.home, exist_ok=True)
        seed_config(self.config_home, self.recordings, port, password, server_enabled,
                    self.version)

    def switch_server_on(self, port, password):
        """What saving the WebSocket server's settings in OBS's dialog leaves
        in its files: the server on, on `port`, wanting `password`. OBS is
        to be stopped (OBS 28 and 29 rewrite global.ini as they exit); the
        next start serves with these settings."""
        if self.running():
            raise Failure("OBS's settings are changed only while it is stopped")
        self.port, self.password, self.server_enabled = port, password, True
        if keeps_server_settings_in_json(self.version):
            write_websocket_config(self.config_home, port, password)
        else:
            seed_config(self.config_home, self.recordings, port, password, True, self.version)

    def start(self, timeout=30.0, extra_args=()):
        """Starts OBS and returns once its WebSocket port accepts connections
        (OBS opens it once loaded, when requests already work), or, with the
        server off, once OBS says its start is complete."""
        env = dict(self.env)
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config_home,
                   XDG_CACHE_HOME=env.get("XDG_CACHE_HOME") or os.path.join(self.home, ".cache"))
        # Mesa's shader cache follows the password database, not $HOME.
        env.setdefault("MESA_SHADER_CACHE_DIR", os.path.join(env["XDG_CACHE_HOME"], "mesa"))
        if "DISPLAY" not in env:
            raise Failure("OBS needs a DISPLAY")
        # --multi: no "already running" question (its lock is per network
        # namespace). OBS 30 also asks, after a run that did not end cleanly
        # (a test's SIGKILL), whether to start in safe mode, which has no
        # WebSocket server.
        args = ["obs", "--multi"]
        if self.version >= (30, 0, 0):
            args += ["--disable-shutdown-check"]
        log = open(self.log_path, "ab")
        started_at = log.tell()
        self.process = subprocess.Popen(args + list(extra_args), env=env,
                                        cwd=self.home, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=subprocess.STDOUT)
        log.close()

        def ready():
            if self.process.poll() is not None:
                raise Failure("OBS exited with %s before it was ready; log:\n%s"
                              % (self.process.returncode, self.log_tail()))
            if self.server_enabled:
                return port_open(self.port) and self._serving()
            return STARTUP_COMPLETE in self.log_text(started_at)
        wait_until("OBS's WebSocket server on port %d" % self.port if self.server_enabled
                   else "OBS started (its WebSocket server off)", ready, timeout)
        return self

    def _serving(self):
        """Whether OBS answers requests. OBS 29 opens its port once loaded;
        OBS 30 opens it while its modules load and answers "not ready" (207)
        to every request until its main window has finished loading. A
        refused password is an answer too: the server is up (the caller's
        own business whether it should refuse)."""
        if self.version < (30, 0, 0):
            return True
        try:
            with self.client() as client:
                status = client.request("GetRecordStatus").get("requestStatus", {})
                return status.get("code") != NOT_READY
        except Closed:
            return True

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self, grace=5.0):
        """A clean exit (SIGINT: OBS closes its clients with 1001), or SIGKILL
        after `grace` seconds. Returns the exit status."""
        if not self.running():
            return self.process.returncode if self.process else None
        self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(grace)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()

    def kill(self):
        """A crash: no close frame reaches the clients."""
        if self.running():
            self.process.kill()
        return self.process.wait() if self.process else None

    def client(self, password=None, timeout=5.0):
        return ObsClient(self.port, self.password if password is None else password, timeout)

    def recordings_made(self):
        return sorted(os.listdir(self.recordings))

    def log_text(self, offset=0):
        """What OBS wrote to its output from `offset` on."""
        try:
            with open(self.log_path, "rb") as f:
                f.seek(offset)
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def log_tail(self, lines=30):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()


class Closed(Exception):
    """The server closed the connection: `code` is its close code (4009: the
    password was refused), or None when it just went away."""

    def __init__(self, code, reason):
        super().__init__("connection closed (%s) %s" % (code, reason))
        self.code = code
        self.reason = reason


def authentication(password, salt, challenge):
    secret = base64.b64encode(hashlib.sha256((password + salt).encode()).digest())
    return base64.b64encode(hashlib.sha256(secret + challenge.encode()).digest()).decode()


class ObsClient:
    """Identifies with the Outputs events and sends requests; the events that
    arrive meanwhile are kept, in order, for `wait_event`."""

    _GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

    def __init__(self, port, password=None, timeout=5.0):
        self.timeout = timeout
        self.events = []
        self._buffer = b""
        self._next_id = 0
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        try:
            self._handshake(port)
            hello = self._receive_op(0)
            identify = {"rpcVersion": 1, "eventSubscriptions": OUTPUTS}
            challenge = hello.get("authentication")
            if challenge and password is not None:
                identify["authentication"] = authentication(
                    password, challenge["salt"], challenge["challenge"])
            self._send({"op": 1, "d": identify})
            self._receive_op(2)
        except BaseException:
            self.sock.close()
            raise

    # -- obs-websocket

    def request(self, request_type, data=None):
        """Sends a request and returns its response's `d` (requestStatus and
        responseData)."""
        self._next_id += 1
        request_id = "ondrala-test-%d" % self._next_id
        message = {"requestType": request_type, "requestId": request_id}
        if data is not None:
            message["requestData"] = data
        self._send({"op": 6, "d": message})
        deadline = time.monotonic() + self.timeout
        while True:
            response = self._receive_op(7, deadline)
            if response.get("requestId") == request_id:
                return response

    def wait_event(self, event_type, output_state=None, timeout=None):
        """The first kept or coming event of this type (and output state),
        removed from those kept."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            for i, event in enumerate(self.events):
                data = event.get("eventData") or {}
                if event.get("eventType") == event_type and (
                        output_state is None or data.get("outputState") == output_state):
                    del self.events[i]
                    return data
            self._receive_one(deadline)

    def start_record(self, timeout=10.0):
        """Starts recording; returns once OBS says STARTED, with the file's path."""
        self._check(self.request("StartRecord"))
        return self.wait_event("RecordStateChanged", "OBS_WEBSOCKET_OUTPUT_STARTED",
                               timeout).get("outputPath")

    def stop_record(self, timeout=10.0):
        """Stops recording; returns once OBS says STOPPED, with the file's path."""
        self._check(self.request("StopRecord"))
        return self.wait_event("RecordStateChanged", "OBS_WEBSOCKET_OUTPUT_STOPPED",
                               timeout).get("outputPath")

    def close(self):
        try:
            self._send_frame(0x8, struct.pack("!H", 1000))
        except OSError:
            pass
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    @staticmethod
    def _check(response):
        status = response.get("requestStatus", {})
        if not status.get("result"):
            raise Failure("%s refused: %s" % (response.get("requestType"), status))

    def _send(self, message):
        self._send_frame(0x1, json.dumps(message).encode())

    def _receive_op(self, op, deadline=None):
        deadline = deadline or time.monotonic() + self.timeout
        while True:
            message = self._receive_one(deadline)
            if message.get("op") == op:
                return message.get("d", {})

    def _receive_one(self, deadline):
        """The next message; events are kept as they pass."""
        message = json.loads(self._receive_text(deadline))
        if message.get("op") == 5:
            self.events.append(message.get("d", {}))
        return message

    # -- WebSocket framing (RFC 6455), client side

    def _handshake(self, port):
        key = base64.b64encode(os.urandom(16))
        self.sock.sendall(b"\r\n".join([
            b"GET / HTTP/1.1",
            b"Host: 127.0.0.1:%d" % port,
            b"Upgrade: websocket",
            b"Connection: Upgrade",
            b"Sec-WebSocket-Key: " + key,
            b"Sec-WebSocket-Version: 13",
            b"Sec-WebSocket-Protocol: obswebsocket.json",
            b"", b""]))
        deadline = time.monotonic() + self.timeout
        while b"\r\n\r\n" not in self._buffer:
            self._fill(deadline)
        head, self._buffer = self._buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = {k.strip().lower(): v.strip()
                   for k, _, v in (line.partition(":") for line in lines[1:])}
        accept = base64.b64encode(hashlib.sha1(key + self._GUID).digest()).decode()
        if " 101 " not in lines[0] + " " or headers.get("sec-websocket-accept") != accept:
            raise Failure("not a WebSocket handshake: %r" % lines[0])

    def _send_frame(self, opcode, payload):
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            head = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 1 << 16:
            head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise Failure("timed out waiting for OBS")
        self.sock.settimeout(left)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            raise Failure("timed out waiting for OBS")
        except OSError as error:
            raise Closed(None, str(error))
        if not chunk:
            raise Closed(None, "the connection was dropped")
        self._buffer += chunk

    def _take(self, count, deadline):
        while len(self._buffer) < count:
            self._fill(deadline)
        taken, self._buffer = self._buffer[:count], self._buffer[count:]
        return taken

    def _receive_text(self, deadline):
        parts = []
        while True:
            first, second = self._take(2, deadline)
            fin, opcode, length = first & 0x80, first & 0x0F, second & 0x7F
            if length == 126:
                length = struct.unpack("!H", self._take(2, deadline))[0]
            elif length == 127:
                length = struct.unpack("!Q", self._take(8, deadline))[0]
            mask = self._take(4, deadline) if second & 0x80 else None
            payload = self._take(length, deadline)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None
                self.sock.close()
                raise Closed(code, payload[2:].decode(errors="replace"))
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode in (0x1, 0x0):
                parts.append(payload)
                if fin:
                    return b"".join(parts).decode()


def main(argv):
    """By hand, on a display (DISPLAY set), as root for the namespace:
    unshare -n python3 -m ondrala_testing.obs check [--password PW] DIR
    Starts OBS, records a little through the client, checks the file, and
    stops OBS cleanly."""
    if len(argv) < 2 or argv[0] != "check":
        print(main.__doc__, file=sys.stderr)
        return 64
    password = None
    if argv[1] == "--password":
        password, argv = argv[2], argv[2:]
    loopback_up()
    obs = ObsStudio(argv[1], password=password)
    started = time.monotonic()
    with obs:
        print("port open after %.2f s" % (time.monotonic() - started))
        with obs.client() as client:
            path = client.start_record()
            print("recording to", path)
            wait_until("video in the recording",
                       lambda: os.path.exists(path) and os.path.getsize(path) > 100000)
            client.stop_record()
        if password is not None:
            try:
                obs.client(password=password + "-wrong")
                raise Failure("a wrong password was accepted")
            except Closed as closed:
                print("wrong password: close", closed.code, closed.reason)
    print("OBS exit status", obs.process.returncode, "recordings", obs.recordings_made())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
