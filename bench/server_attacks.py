#!/usr/bin/env python3
"""Hostile clients against a quorlet-server executable on loopback; prints what they cost it.

usage: bench/server_attacks.py PATH/TO/quorlet-server [ATTACK...]

Attacks (all by default), each on a fresh data directory and server:
  chunked   60 MB chunked body to the sign-in form (no API key needed)
  gzip      200 MB of zeros gzip-compressed (~200 KB) to the sign-in form
  nesting   24 MB of "[" to the token endpoint
  nesting_chat  1 MB of "[" (within the chat function's body limit) with a valid access token
  slow      64 connections from 8 loopback addresses, one header byte every 4 s; latency of a
            normal request from 127.0.0.1 while they are open
  guesses   200 wrong passwords over 20 connections; time until all are answered, by status
  releases  32 readers of a published 16 MB package that read 64 KB and then stall
  spray     240 connections from 24 networks (10 each) guessing passwords of many accounts;
            time and status of an honest sign-in from a fresh network while they run (3 times)
  spray_few 64 connections from 4 networks (16 each), the same
  emails    400 password grants with 60 KB e-mails from 8 connections

Memory is the server's peak resident set (VmHWM, reset when the attack starts) and its resident
and proportional sets (Pss) after the attack.
"""

import gzip
import http.client
import json
import multiprocessing
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

from attacked_process import AttackedProcess, send_all

EMAIL = "ada@example.com"
PASSWORD = "correct horse battery"


class Server(AttackedProcess):
    def __init__(self, exe):
        self.exe = exe
        self.dir = tempfile.TemporaryDirectory()
        self.data = data = os.path.join(self.dir.name, "data")
        self.key = subprocess.run([exe, "init", "--data", data], capture_output=True,
                                  text=True, check=True).stdout.strip()
        subprocess.run([exe, "add-user", EMAIL, "--data", data], input=PASSWORD + "\n",
                       capture_output=True, text=True, check=True)
        self.proc = subprocess.Popen([exe, "serve", "--data", data, "--listen", "127.0.0.1:0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        url = self.proc.stdout.readline().strip()
        self.port = int(url.rsplit(":", 1)[1])


def answer_of(sock, timeout=120):
    sock.settimeout(timeout)
    data = b""
    try:
        while b"\r\n" not in data:
            part = sock.recv(4096)
            if not part:
                break
            data += part
    except OSError as error:
        return f"({error})"
    return data.split(b"\r\n", 1)[0].decode(errors="replace") or "(closed without an answer)"


def attack_chunked(server):
    sock = socket.create_connection(("127.0.0.1", server.port))
    head = (b"POST /auth/v1/authorize HTTP/1.1\r\nHost: x\r\n"
            b"Content-Type: application/x-www-form-urlencoded\r\n"
            b"Transfer-Encoding: chunked\r\n\r\n")
    sent = send_all(sock, head)
    chunk = b"a" * (1 << 20)
    for _ in range(60):
        if not sent:
            break
        sent = send_all(sock, b"%x\r\n" % len(chunk) + chunk + b"\r\n")
    if sent:
        send_all(sock, b"0\r\n\r\n")
    return answer_of(sock)


def attack_gzip(server):
    body = gzip.compress(b"\0" * (200 << 20), compresslevel=9)
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=120)
    try:
        conn.request("POST", "/auth/v1/authorize", body,
                     {"Content-Type": "application/x-www-form-urlencoded",
                      "Content-Encoding": "gzip"})
        res = conn.getresponse()
        return f"{res.status} (sent {len(body)} bytes)"
    except OSError as error:
        return f"({error})"


def attack_nesting(server):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=120)
    try:
        conn.request("POST", "/auth/v1/token?grant_type=password", b"[" * (24 << 20),
                     {"Content-Type": "application/json", "apikey": server.key})
        return str(conn.getresponse().status)
    except OSError as error:
        return f"({error})"


def attack_nesting_chat(server):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=120)
    try:
        conn.request("POST", "/auth/v1/token?grant_type=password",
                     json.dumps({"email": EMAIL, "password": PASSWORD}),
                     {"Content-Type": "application/json", "apikey": server.key})
        token = json.loads(conn.getresponse().read())["access_token"]
        server.reset_peak()  # the password check's own 64 MB is not the attack's
        conn.request("POST", "/functions/v1/chat", b"[" * (1 << 20),
                     {"Content-Type": "application/json", "apikey": server.key,
                      "Authorization": "Bearer " + token})
        return str(conn.getresponse().status)
    except OSError as error:
        return f"({error})"


def normal_request(server, timeout=120):
    started = time.monotonic()
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=timeout)
    try:
        conn.request("POST", "/auth/v1/token?grant_type=refresh_token",
                     json.dumps({"refresh_token": "made-up"}),
                     {"Content-Type": "application/json", "apikey": server.key})
        status = conn.getresponse().status
    except OSError as error:
        status = f"({error})"
    return status, time.monotonic() - started


def attack_slow(server):
    stop = threading.Event()
    socks = []
    for i in range(64):
        sock = socket.socket()
        sock.bind((f"127.0.0.{2 + i % 8}", 0))
        sock.connect(("127.0.0.1", server.port))
        socks.append(sock)
    request = b"GET /auth/v1/authorize HTTP/1.1\r\nHost: x\r\nX-Padding: " + b"a" * 10000

    def trickle():
        for byte in request:
            for sock in socks:
                send_all(sock, bytes([byte]))
            if stop.wait(4):
                return

    thread = threading.Thread(target=trickle)
    thread.start()
    time.sleep(1)
    status, seconds = normal_request(server, timeout=60)
    still_open = 0
    for sock in socks:
        sock.setblocking(False)
        try:
            still_open += sock.recv(1, socket.MSG_PEEK) != b""
        except BlockingIOError:
            still_open += 1
        except OSError:
            pass
    stop.set()
    thread.join()
    for sock in socks:
        sock.close()
    return (f"normal request {status} after {seconds * 1000:.0f} ms; "
            f"{still_open} of 64 slow connections still open")


def password_grant(conn, key, email, password):
    """One password sign-in on `conn`: its status, or the name of the error that ended it
    (a str: the caller opens a new connection)."""
    try:
        conn.request("POST", "/auth/v1/token?grant_type=password",
                     json.dumps({"email": email, "password": password}),
                     {"Content-Type": "application/json", "apikey": key})
        res = conn.getresponse()
        res.read()
        return res.status
    except OSError as error:
        return type(error).__name__


def run_threads(threads):
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def status_counts(statuses):
    return ", ".join(f"{count}× {status}" for status, count in sorted(statuses.items(), key=str))


def attack_guesses(server):
    statuses = {}
    lock = threading.Lock()

    def guesser(count):
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=300)
        for _ in range(count):
            status = password_grant(conn, server.key, EMAIL, "wrong guess")
            if isinstance(status, str):
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=300)
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    started = time.monotonic()
    threads = [threading.Thread(target=guesser, args=(10,)) for _ in range(20)]
    run_threads(threads)
    seconds = time.monotonic() - started
    counts = status_counts(statuses)
    return f"200 guesses answered in {seconds:.1f} s: {counts}"


def attack_releases(server):
    with tempfile.TemporaryDirectory() as build:
        package = os.path.join(build, "build.deb")
        with open(package, "wb") as out:
            out.write(os.urandom(16 << 20))
        subprocess.run([server.exe, "release-key", "--data", server.data], capture_output=True,
                       check=True)
        subprocess.run([server.exe, "publish", package, "--version", "1.0.0", "--platform",
                        "linux-x86_64", "--data", server.data], capture_output=True, check=True)
    name = "quorlet-1.0.0-linux-x86_64.deb"
    server.reset_peak()
    readers = []
    for _ in range(32):
        sock = socket.socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.connect(("127.0.0.1", server.port))
        send_all(sock, f"GET /releases/{name} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
        readers.append(sock)
    received = 0
    for sock in readers:
        sock.settimeout(10)
        got = 0
        try:
            while got < 64 << 10:
                part = sock.recv(65536)
                if not part:
                    break
                got += len(part)
        except OSError:
            pass
        received += got
    time.sleep(3)  # the server fills what it can towards the stalled readers
    memory = server.memory()
    for sock in readers:
        sock.close()
    return f"32 stalled readers of a 16 MB package ({received >> 10} KB read); during: {memory}"


def honest_sign_in(server, source):
    started = time.monotonic()
    try:
        sock = socket.socket()
        sock.bind((source, 0))
        sock.connect(("127.0.0.1", server.port))
        body = json.dumps({"email": EMAIL, "password": PASSWORD}).encode()
        send_all(sock, b"POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\n"
                 b"Content-Type: application/json\r\napikey: " + server.key.encode() +
                 b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        status = answer_of(sock, timeout=120).split(" ")[1:2]
        sock.close()
        status = status[0] if status else "(no answer)"
    except OSError as error:
        status = f"({error})"
    return status, time.monotonic() - started


def spray_guessers(server, networks, per_network, stop, results):
    """The guessers' own process, so that their threads do not slow the honest client."""
    statuses = {}
    lock = threading.Lock()

    def guesser(source, first):
        number = first
        conn = None
        while not stop.is_set():
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=120,
                                                  source_address=(source, 0))
            number += 1
            status = password_grant(conn, server.key, f"user{number}@example.com", "guess")
            if isinstance(status, str):
                conn = None
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    threads = [threading.Thread(target=guesser,
                                args=(f"127.0.{100 + n}.{1 + c}", 100000 * (n * 64 + c)))
               for n in range(networks) for c in range(per_network)]
    run_threads(threads)
    results.put(statuses)


def spray(server, networks, per_network):
    context = multiprocessing.get_context("fork")
    stop = context.Event()
    results = context.Queue()
    guessers = context.Process(target=spray_guessers,
                               args=(server, networks, per_network, stop, results))
    guessers.start()
    time.sleep(3)
    honest = []
    for attempt in range(3):
        status, seconds = honest_sign_in(server, f"127.0.{200 + attempt}.1")
        honest.append(f"{status} in {seconds * 1000:.0f} ms")
        time.sleep(2)
    memory = server.memory()
    stop.set()
    statuses = results.get()
    guessers.join()
    counts = status_counts(statuses)
    return (f"honest sign-ins from fresh networks: {'; '.join(honest)}\n"
            f"  guesses: {counts}\n  during: {memory}")


def attack_spray(server):
    return spray(server, 24, 10)


def attack_spray_few(server):
    return spray(server, 4, 16)


def attack_emails(server):
    statuses = {}
    lock = threading.Lock()

    def sender(index):
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=300,
                                          source_address=(f"127.0.{index}.1", 0))
        for attempt in range(50):
            email = f"{index}-{attempt}-" + "a" * (60 << 10) + "@example.com"
            status = password_grant(conn, server.key, email, "guess")
            if isinstance(status, str):
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=300,
                                                  source_address=(f"127.0.{index}.1", 0))
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    threads = [threading.Thread(target=sender, args=(i,)) for i in range(8)]
    run_threads(threads)
    counts = status_counts(statuses)
    return f"400 grants with 60 KB e-mails: {counts}"


ATTACKS = {"chunked": attack_chunked, "gzip": attack_gzip, "nesting": attack_nesting,
           "nesting_chat": attack_nesting_chat,
           "slow": attack_slow, "guesses": attack_guesses, "releases": attack_releases,
           "spray": attack_spray, "spray_few": attack_spray_few, "emails": attack_emails}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = sys.argv[1]
    for name in sys.argv[2:] or ATTACKS:
        server = Server(exe)
        try:
            idle = server.memory()
            server.reset_peak()
            outcome = ATTACKS[name](server)
            time.sleep(0.5)
            print(f"{name}: {outcome}\n  idle: {idle}\n  after: {server.memory()}", flush=True)
        finally:
            server.stop()


if __name__ == "__main__":
    main()
