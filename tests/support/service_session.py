"""What the terminal tests of the local service share: card images with their fields as the
service's fixtures, the service on a free port, a keyring of the test's own (run inside
dbus-run-session) and quillory-cli on a fresh home."""
import hashlib
import os
import plistlib
import re
import struct
import subprocess
import time
import zlib


def png(width, height, rgb):
    """A PNG of a card pictured whole: paper of one colour with three dark lines of print."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    def row(y):
        printed = any(top <= y < top + height // 25 for top in (height // 4, height // 2, height * 3 // 4))
        margin = width // 7
        return b"\0" + (bytes(rgb) * margin + bytes((30, 30, 30)) * (width - 2 * margin) + bytes(rgb) * margin
                        if printed else bytes(rgb) * width)
    rows = b"".join(row(y) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def fields_for(n):
    return {str(t): f"field {t} of card {n}" for t in range(1, 16)}


class ServiceSession:
    """The service and a keyring started in scratch; cli() runs quillory-cli on the home there."""
    MAIL, PASSWORD = "taro@example.jp", "pw-for-taro"

    def __init__(self, server, cli, scratch, serving=("--processing-ms", "0")):
        """serving: the service's options beyond its folder and address; with its fixtures (the
        default) it answers cards from them at once, else it reads them."""
        self.cli_path = cli
        self.scratch = scratch
        self.data, home = os.path.join(scratch, "service"), os.path.join(scratch, "home")
        os.makedirs(self.data + "/fixtures")
        runtime = os.path.join(scratch, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                                XDG_DATA_HOME=home + "/data", XDG_RUNTIME_DIR=runtime)
        self.environment.pop("TS860_SIMULATOR", None)
        subprocess.run([server, "--data", self.data, "add-account", self.MAIL], input=self.PASSWORD + "\n",
                       text=True, check=True, capture_output=True, timeout=30)
        fixtures = ["--fixtures", self.data + "/fixtures"] if "--processing-ms" in serving else []
        self.server = subprocess.Popen([server, "--data", self.data, *fixtures, "--listen", "127.0.0.1:0", *serving],
                                       stdout=subprocess.PIPE, text=True)
        self.port = int(re.search(r":(\d+)/Halvern/", self.server.stdout.readline()).group(1))
        self.keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                                      input="test-password", env=self.environment, capture_output=True, text=True,
                                      timeout=30)
        for _ in range(100):  # until the daemon owns its name, or a client would start another one
            owner = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"], capture_output=True, text=True, timeout=10)
            if "boolean true" in owner.stdout:
                break
            time.sleep(0.1)
        self.cli("config", "PelluxServerBaseUrl", f"http://127.0.0.1:{self.port}/Halvern/")

    def card(self, n, colour):
        """Writes card n's image (a PNG of this colour) with its fields as a fixture; gives its path."""
        image = png(110, 180, colour)
        path = os.path.join(self.scratch, f"card{n}.png")
        with open(path, "wb") as out:
            out.write(image)
        with open(os.path.join(self.data, "fixtures", hashlib.sha256(image).hexdigest() + ".plist"), "wb") as out:
            plistlib.dump(fields_for(n), out)
        return path

    def cli(self, *arguments, given=None):
        run = subprocess.run([self.cli_path, *arguments], input=given, env=self.environment, capture_output=True,
                             text=True, timeout=120)
        return run.returncode, run.stdout, run.stderr

    def start_cli(self, *arguments):
        return subprocess.Popen([self.cli_path, *arguments], env=self.environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=60)
