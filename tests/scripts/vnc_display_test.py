#!/usr/bin/env python3
"""The display of a machine without one is seen from this machine alone, with a password.

Starts scripts/vnc_display.sh around a command that waits, on a free port in a temporary
KELVO_HOME, and checks what another host or another user would meet:
- the VNC port answers on 127.0.0.1 and asks for VNC authentication, never "None";
- a connection to the machine's other addresses is refused;
- the password is kept 0600 in a 0700 folder, and a second start keeps it (printed once);
- the X display refuses a client that does not present the cookie.
- kelvo-tablet (the first argument) started without a display says why and ends.
Exit 77 (skipped) when the programs the script needs are missing.
"""

import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "vnc_display.sh")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def other_addresses():
    """The machine's IPv4 addresses other than loopback."""
    try:
        out = subprocess.run(["ip", "-4", "-o", "addr", "show", "up"], capture_output=True,
                             text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    found = []
    for line in out.splitlines():
        fields = line.split()
        if "inet" in fields:
            address = fields[fields.index("inet") + 1].split("/")[0]
            if not address.startswith("127."):
                found.append(address)
    return found


def wait_for_port(port, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def security_types(port):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        version = s.recv(12)
        assert version.startswith(b"RFB "), version
        s.sendall(b"RFB 003.008\n")
        count = s.recv(1)[0]
        assert count > 0, "the server refused the handshake"
        return list(s.recv(count))


def x_setup_refused(display_number):
    """True when the X server refuses a connection that presents no cookie."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(5)
        s.connect("/tmp/.X11-unix/X%d" % display_number)
        s.sendall(b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0")
        return s.recv(1) == b"\0"


def start(home, port, ready_file):
    env = dict(os.environ, KELVO_HOME=home, KELVO_VNC_PORT=str(port))
    env.pop("DISPLAY", None)
    command = ["bash", SCRIPT, "bash", "-c",
               'echo "$DISPLAY" > "%s"; sleep 60' % ready_file]
    return subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, start_new_session=True)


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    out, _ = process.communicate(timeout=20)
    return out


def main():
    for program in ("Xvfb", "x11vnc", "xauth", "mcookie"):
        if not shutil.which(program):
            print("skipped: %s is not installed" % program)
            return 77
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    home = tempfile.mkdtemp(prefix="kelvo-vnc-")
    port = free_port()
    ready = os.path.join(home, "display")
    process = start(home, port, ready)
    try:
        check(wait_for_port(port), "the VNC port answers on 127.0.0.1")
        types = security_types(port)
        check(1 not in types and 2 in types,
              "the handshake asks for VNC authentication, never None (offered %s)" % types)
        addresses = other_addresses()
        if not addresses:
            print("note: this machine has no address but loopback; the refusal is not tried")
        for address in addresses:
            try:
                with socket.create_connection((address, port), timeout=3):
                    refused = False
            except OSError:
                refused = True
            check(refused, "a connection to %s:%d is refused" % (address, port))
        folder = os.path.join(home, "vnc")
        check(os.stat(folder).st_mode & 0o777 == 0o700, "the password folder is 0700")
        for name in ("password", "passwd", "Xauthority"):
            mode = os.stat(os.path.join(folder, name)).st_mode & 0o777
            check(mode == 0o600, "%s is 0600 (%o)" % (name, mode))
        deadline = time.time() + 10
        while not os.path.exists(ready) and time.time() < deadline:
            time.sleep(0.1)
        display = open(ready).read().strip()
        check(display.startswith(":"), "the command runs on the new display (%s)" % display)
        check(x_setup_refused(int(display[1:])), "the X display refuses a client without the cookie")
    finally:
        first = stop(process)
    password = open(os.path.join(home, "vnc", "password")).read().strip()
    check(len(password) == 8 and password in first, "the first start prints the password")

    again = start(home, free_port(), ready)
    time.sleep(1.5)
    second = stop(again)
    check(password not in second, "a later start keeps the password and does not print it")
    check(open(os.path.join(home, "vnc", "password")).read().strip() == password,
          "the password stays the same")
    if len(sys.argv) > 1:
        # the program started by hand without a display explains itself and serves nothing
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["KELVO_HOME"] = home
        ended = subprocess.run([sys.argv[1]], env=env, capture_output=True, text=True,
                               timeout=30)
        check(ended.returncode == 2 and "没有显示器" in ended.stderr,
              "kelvo-tablet without a display ends with its reason (status %d)"
              % ended.returncode)
    shutil.rmtree(home, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
