#!/usr/bin/env python3
"""Hostile clients against `quorlet-cli serve-ui` on loopback; prints what they cost it.

usage: bench/serve_ui_attacks.py PATH/TO/quorlet-cli [ATTACK...]

Attacks (all by default), each on a fresh home folder and serve-ui:
  bodies    8 connections each announcing and sending 16 MB to the bridge without the token
  chunked   192 MB chunked body to the bridge without the token
  slow      40 connections without the token that send part of a request head and wait; time
            until a page loads with the token while they are open
  streams   36 event streams with the token; time until a command sent meanwhile is answered
            on its own stream

Memory is serve-ui's peak resident set (VmHWM, reset when the attack starts) and its resident
and proportional sets (Pss) after the attack. Nothing printed carries the token.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from attacked_process import AttackedProcess, send_all

LIMIT_S = 12  # how long a page or a command is waited for


class ServeUi(AttackedProcess):
    def __init__(self, exe):
        self.dir = tempfile.TemporaryDirectory()
        home = self.dir.name
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), ASAN_OPTIONS="detect_leaks=0")
        self.proc = subprocess.Popen([exe, "serve-ui", "--listen", "127.0.0.1:0"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        url = urllib.parse.urlsplit(self.proc.stdout.readline().strip())
        self.port = url.port
        self.token = urllib.parse.parse_qs(url.query)["token"][0]
        self.host = f"127.0.0.1:{self.port}"


def connect(ui, timeout=LIMIT_S):
    sock = socket.create_connection(("127.0.0.1", ui.port), timeout=timeout)
    return sock


def status_line(sock):
    data = b""
    try:
        while b"\r\n" not in data:
            part = sock.recv(4096)
            if not part:
                break
            data += part
    except OSError as error:
        return f"({type(error).__name__})"
    return data.split(b"\r\n", 1)[0].decode(errors="replace") or "(closed without an answer)"


def bridge_head(ui, extra):
    return (f"POST /bridge?connection=attacker HTTP/1.1\r\nHost: {ui.host}\r\n"
            f"Content-Type: text/plain\r\n{extra}\r\n").encode()


def attack_bodies(ui):
    size = 16 << 20
    outcomes = [None] * 8

    def sender(i):
        sock = connect(ui, timeout=60)
        sent = send_all(sock, bridge_head(ui, f"Content-Length: {size}\r\n"))
        piece = b"a" * (1 << 20)
        for _ in range(16):
            if not sent:
                break
            sent = send_all(sock, piece)
        outcomes[i] = status_line(sock)
        sock.close()

    threads = [threading.Thread(target=sender, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return "; ".join(sorted(set(outcomes)))


def attack_chunked(ui):
    sock = connect(ui, timeout=60)
    sent = send_all(sock, bridge_head(ui, "Transfer-Encoding: chunked\r\n"))
    chunk = b"a" * (1 << 20)
    for _ in range(192):
        if not sent:
            break
        sent = send_all(sock, b"%x\r\n" % len(chunk) + chunk + b"\r\n")
    if sent:
        send_all(sock, b"0\r\n\r\n")
    outcome = status_line(sock)
    sock.close()
    return outcome


def timed_page(ui):
    started = time.monotonic()
    try:
        sock = connect(ui)
        send_all(sock, (f"GET /index.html?token={ui.token} HTTP/1.1\r\nHost: {ui.host}\r\n"
                        "Connection: close\r\n\r\n").encode())
        line = status_line(sock)
        sock.close()
    except OSError as error:
        line = f"({type(error).__name__})"
    return line.replace("HTTP/1.1 ", ""), time.monotonic() - started


def attack_slow(ui):
    socks = []
    for _ in range(40):
        sock = connect(ui)
        send_all(sock, b"GET /index.html HTTP/1.1\r\nHost: 127")
        socks.append(sock)
    time.sleep(0.5)
    status, seconds = timed_page(ui)
    for sock in socks:
        sock.close()
    return f"page {status} after {seconds * 1000:.0f} ms with 40 slow clients open"


class EventStream:
    """One connection's event stream, read on a thread of its own."""

    def __init__(self, ui, name):
        self.name = name
        self.messages = []
        self.arrived = threading.Condition()
        self.sock = connect(ui, timeout=None)
        query = urllib.parse.urlencode({"token": ui.token, "connection": name,
                                        "page": "index.html"})
        send_all(self.sock, f"GET /events?{query} HTTP/1.1\r\nHost: {ui.host}\r\n\r\n".encode())
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        buffered = b""
        while True:
            try:
                part = self.sock.recv(65536)
            except OSError:
                return
            if not part:
                return
            buffered += part
            for line in buffered.split(b"\n"):
                if line.startswith(b"data: "):
                    with self.arrived:
                        self.messages.append(line[6:].decode(errors="replace"))
                        self.arrived.notify_all()
            buffered = buffered[buffered.rfind(b"\n") + 1:]

    def wait_for(self, check, limit):
        with self.arrived:
            return self.arrived.wait_for(lambda: any(check(m) for m in self.messages), limit)

    def close(self):
        self.sock.close()


def attack_streams(ui):
    streams = [EventStream(ui, f"bench{i}") for i in range(36)]
    time.sleep(0.5)
    caller = EventStream(ui, "caller")
    time.sleep(0.2)
    started = time.monotonic()
    body = json.dumps({"id": 1, "cmd": "cmd_platform", "args": {}}).encode()
    posted = "(no answer)"
    try:
        sock = connect(ui)
        send_all(sock, (f"POST /bridge?connection=caller HTTP/1.1\r\nHost: {ui.host}\r\n"
                        f"X-Quorlet-Token: {ui.token}\r\nContent-Type: text/plain\r\n"
                        f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body)
        posted = status_line(sock).replace("HTTP/1.1 ", "")
        sock.close()
    except OSError as error:
        posted = f"({type(error).__name__})"
    answered = caller.wait_for(lambda m: '"id":1' in m, LIMIT_S)
    seconds = time.monotonic() - started
    for stream in streams + [caller]:
        stream.close()
    if not answered:
        return f"command posted ({posted}), no answer within {LIMIT_S} s with 36 streams open"
    return f"command posted ({posted}) and answered after {seconds * 1000:.0f} ms with 36 streams open"


ATTACKS = {"bodies": attack_bodies, "chunked": attack_chunked, "slow": attack_slow,
           "streams": attack_streams}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = sys.argv[1]
    for name in sys.argv[2:] or ATTACKS:
        ui = ServeUi(exe)
        try:
            idle = ui.memory()
            ui.reset_peak()
            outcome = ATTACKS[name](ui)
            time.sleep(0.5)
            print(f"{name}: {outcome}\n  idle: {idle}\n  after: {ui.memory()}", flush=True)
        finally:
            ui.stop()


if __name__ == "__main__":
    main()
