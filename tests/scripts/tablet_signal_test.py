#!/usr/bin/env python3
"""kelvo-tablet ended by SIGTERM or SIGINT saves what closing its window saves.

Usage: tablet_signal_test.py KELVO_TABLET KELVO KELVO_SERVER

For each signal: kelvo-server with its demo account on a free loopback port, `kelvo login
--remember` so that the tablet signs in by itself, the tablet on the offscreen platform until
it has listed "/Netdisk", then the signal. The listing cache ("chahe.data") must hold that
listing afterwards, and the program must have ended of its own accord.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(done, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if done():
            return True
        time.sleep(0.1)
    return False


def requests(port, token):
    request = urllib.request.Request("http://127.0.0.1:%d/_control/requests" % port,
                                     headers={"X-Kelvo-Control": token})
    try:
        with urllib.request.urlopen(request, timeout=5) as answer:
            return json.load(answer)
    except OSError:
        return []


def run(tablet, kelvo, server, which):
    folder = tempfile.mkdtemp(prefix="kelvo-signal-")
    port = free_port()
    data = os.path.join(folder, "server")
    service = subprocess.Popen([server, "--demo", "--quiet", "--control", "--data", data,
                                "--listen", "127.0.0.1:%d" % port],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        token_file = os.path.join(data, "control-token")

        def answering():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return os.path.exists(token_file)
            except OSError:
                return False

        if not wait_for(answering):
            return "the service did not start"
        token = open(token_file).read().strip()
        config = os.path.join(folder, "kelvo.conf")
        with open(config, "w") as f:
            f.write("[endpoints]\nrest = http://127.0.0.1:%d/\nauth = http://127.0.0.1:%d/\n"
                    "[device]\nmodel = SignalPad\n" % (port, port))
        env = dict(os.environ, KELVO_HOME=os.path.join(folder, "home"), KELVO_CONFIG=config,
                   QT_QPA_PLATFORM="offscreen")
        password = os.path.join(folder, "password")
        with open(password, "w") as f:
            f.write("demo123\n")
        login = subprocess.run([kelvo, "login", "demo", "--password-file", password,
                                "--remember"], env=env, capture_output=True, text=True)
        if login.returncode != 0:
            return "kelvo login failed: " + login.stderr
        process = subprocess.Popen([tablet], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        listed = wait_for(lambda: any(
            r.get("call") == "mox.vfs.lsdir" and r.get("params", {}).get("path") == "/Netdisk"
            for r in requests(port, token)), 60)
        if not listed:
            process.kill()
            return "the tablet did not list /Netdisk"
        time.sleep(1)  # the answer is filed as it arrives
        process.send_signal(which)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            return "the tablet did not end"
        chahe = os.path.join(folder, "home", "Library", "Caches", "ZENT", "demo", "chahe.data")
        if not os.path.exists(chahe) or "文档" not in open(chahe, encoding="utf-8").read():
            return "chahe.data does not hold the listing of /Netdisk"
        return None
    finally:
        service.terminate()
        service.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    failures = 0
    for which in (signal.SIGTERM, signal.SIGINT):
        problem = run(*sys.argv[1:4], which)
        print(("ok   " if problem is None else "FAIL ") + signal.Signals(which).name +
              ("" if problem is None else ": " + problem))
        failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
