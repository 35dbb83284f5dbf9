#!/usr/bin/env python3
"""Installs the build into a scratch prefix and checks that a Linux desktop finds Quillory: the
three programs, the menu entry (desktop-file-validate), the icon in the hicolor theme, the AppStream
metainfo (appstreamcli validate), the manual pages and the udev rule.

Usage: install_test.py BUILD_DIR
Prints 'N passed, N failed' and exits non-zero on a failure."""
import pathlib
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    results["passed" if condition else "failed"] += 1
    if not condition:
        print(f"FAILED: {name}\n{detail}")


with tempfile.TemporaryDirectory() as prefix:
    root = pathlib.Path(prefix)
    installed = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True,
                               timeout=300)
    check("cmake --install", installed.returncode == 0, installed.stdout + installed.stderr)
    expected = ["bin/quillory", "bin/quillory-cli", "bin/quillory-ocr-server",
                "share/applications/quillory.desktop", "share/metainfo/org.quillory.Quillory.metainfo.xml",
                "share/icons/hicolor/scalable/apps/quillory.svg", "share/man/man1/quillory.1",
                "share/man/man1/quillory-cli.1", "share/man/man1/quillory-ocr-server.1",
                "lib/udev/rules.d/70-quillory-ts860.rules"]
    expected += [f"share/icons/hicolor/{size}x{size}/apps/quillory.png" for size in (16, 24, 32, 48, 64, 128, 256)]
    for path in expected:
        check(f"installs {path}", (root / path).is_file())
    desktop = subprocess.run(["desktop-file-validate", str(root / "share/applications/quillory.desktop")],
                             capture_output=True, text=True)
    check("desktop-file-validate", desktop.returncode == 0 and not desktop.stdout.strip(), desktop.stdout + desktop.stderr)
    metainfo = subprocess.run(["appstreamcli", "validate", "--no-net",
                               str(root / "share/metainfo/org.quillory.Quillory.metainfo.xml")],
                              capture_output=True, text=True)
    check("appstreamcli validate", metainfo.returncode == 0, metainfo.stdout + metainfo.stderr)
    for page in ("quillory", "quillory-cli", "quillory-ocr-server"):
        man = subprocess.run(["man", "--warnings", "-l", str(root / f"share/man/man1/{page}.1")],
                             capture_output=True, text=True, env={"MANPAGER": "cat", "PATH": "/usr/bin:/bin"})
        check(f"man {page}", man.returncode == 0 and not man.stderr.strip(), man.stderr)
    version = subprocess.run([str(root / "bin/quillory-cli"), "--version"], capture_output=True, text=True)
    check("the installed quillory-cli runs", version.returncode == 0, version.stdout + version.stderr)

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
