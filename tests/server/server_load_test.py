#!/usr/bin/env python3
"""The local service under load: an ordinary request is still answered while 1,500 idle
connections are open (with the server held to 1,024 open files), while 20 clients each send half
of a large body, and while a request with 100,000 attributes is refused.

Usage: server_load_test.py SERVER
Prints how long each ordinary request took and exits non-zero on a failure.
"""
import re
import resource
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SERVER = sys.argv[1]
MAIL, PASSWORD = "hanako@example.jp", "secret"
# Generous: the machines are shared. Before the limits existed these requests were never answered.
ANSWER_WITHIN_S = 5
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(name)
        print(f"FAILED: {name} {detail}")


def check_account(port):
    body = (f'<request command="CheckAccount"><mailaddress>{MAIL}</mailaddress>'
            f"<password>{PASSWORD}</password></request>").encode()
    started = time.monotonic()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/Halvern/app/", data=body, method="POST")
    with urllib.request.urlopen(request, timeout=30) as answer:
        answered = b'result="0"' in answer.read()
    return answered, time.monotonic() - started


def ordinary_request_while(name, port):
    answered, seconds = check_account(port)
    print(f"{name}: ordinary request answered in {seconds * 1000:.0f} ms")
    check(name, answered and seconds < ANSWER_WITHIN_S, f"{seconds:.1f} s")


def few_open_files():
    resource.setrlimit(resource.RLIMIT_NOFILE, (1024, 1024))


soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))

with tempfile.TemporaryDirectory() as data:
    subprocess.run([SERVER, "--data", data, "add-account", MAIL], input=PASSWORD + "\n", text=True, check=True,
                   capture_output=True, timeout=30)
    server = subprocess.Popen([SERVER, "--data", data, "--fixtures", data + "/fixtures", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True,
                              preexec_fn=few_open_files)
    try:
        port = int(re.search(r":(\d+)/Halvern/", server.stdout.readline()).group(1))

        idle = [socket.create_connection(("127.0.0.1", port), timeout=30) for _ in range(1500)]
        ordinary_request_while("1,500 idle connections", port)
        for connection in idle:
            connection.close()

        refused, senders = set(), []
        head = b"POST /Halvern/app/ HTTP/1.1\r\nHost: x\r\nContent-Length: 60000000\r\n\r\n"
        for _ in range(20):
            sender = socket.create_connection(("127.0.0.1", port), timeout=30)
            try:
                sender.sendall(head + b"<" * 30_000_000)
            except OSError:
                refused.add(sender)  # answered with 503 and closed while sending
            senders.append(sender)
        ordinary_request_while("20 half-sent large bodies", port)
        for sender in senders:
            sender.settimeout(0.5)
            try:
                if sender.recv(64).startswith(b"HTTP/1.1 503"):
                    refused.add(sender)
            except OSError:
                pass
            sender.close()
        print(f"large bodies refused for want of memory: {len(refused)} of 20")
        check("the memory budget refuses most large bodies", len(refused) >= 10, str(len(refused)))

        attributes = "".join(f' a{i}=""' for i in range(100_000)).encode()
        hostile = socket.create_connection(("127.0.0.1", port), timeout=30)
        body = b"<request" + attributes + b"/>"
        hostile.sendall(b"POST /Halvern/app/ HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        ordinary_request_while("100,000-attribute request", port)
        check("100,000 attributes refused", hostile.recv(64).startswith(b"HTTP/1.1 413"))
        hostile.close()
    finally:
        server.terminate()
        server.wait(timeout=10)

print("passed" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
