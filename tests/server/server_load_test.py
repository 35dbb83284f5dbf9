#!/usr/bin/env python3
"""The local service under load: an ordinary request is still answered while 1,500 idle
connections are open (with the server held to 1,024 open files), while 256 clients trickle a byte
now and then of bodies they announced at 1 MiB (and they are closed for it), while 20 clients each
send half of a large body, and while a request with 100,000 attributes is refused; three card
images of 44 MB uploaded at once keep the service within its memory budget.

Usage: server_load_test.py SERVER
Prints how long each ordinary request took and exits non-zero on a failure.
"""
import base64
import os
import re
import resource
import socket
import subprocess
import sys
import tempfile
import threading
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


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"VmHWM:\s+(\d+)", status.read()).group(1)) // 1024


def uploads_within_budget(port, pid):
    """Three uploads of a 44 MB image at once: the service stays within its budget for large bodies
    (192 MB of its 256 MB), answering some and turning the others away until there is room."""
    with open(f"/proc/{pid}/clear_refs", "w") as reset:
        reset.write("5")  # the peak starts again from now
    before = peak_memory_mb(pid)
    body = (f'<request command="Upload"><mailaddress>{MAIL}</mailaddress><password>{PASSWORD}</password>'
            '<fileID>4C1D2E3F-0000-4000-8000-000000000001</fileID><dataType>image/jpeg</dataType><binaryData>'
            ).encode() + base64.b64encode(b"\xff\xd8" + os.urandom(44_000_000)) + b"</binaryData></request>"
    answers = []

    def upload():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=60) as sender:
                sender.sendall(b"POST /Halvern/app/ HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
                answers.append(sender.recv(12))
        except OSError:
            answers.append(b"refused while sending")
    senders = [threading.Thread(target=upload) for _ in range(3)]
    for sender in senders:
        sender.start()
    for sender in senders:
        sender.join()
    grown = peak_memory_mb(pid) - before
    print(f"three 60 MB uploads at once: {grown} MB above the service's memory before; answers {answers}")
    check("memory within the budget for large bodies", grown <= 192, f"{grown} MB")
    check("an upload is taken", b"HTTP/1.1 200" in answers, str(answers))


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

        trickling = [socket.create_connection(("127.0.0.1", port), timeout=30) for _ in range(256)]
        for connection in trickling:
            connection.sendall(b"POST /Halvern/app/ HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n<")
        ordinary_request_while("256 connections trickling bodies announced at 1 MiB", port)
        time.sleep(14)  # past the grace a request has to come at its minimum rate
        closed = 0
        for connection in trickling:
            try:
                connection.sendall(b"<")
                connection.settimeout(2)
                closed += connection.recv(16) == b""
            except OSError:
                closed += 1
            connection.close()
        print(f"trickling connections closed by the service: {closed} of 256")
        check("trickling connections are closed", closed == 256, str(closed))

        uploads_within_budget(port, server.pid)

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
