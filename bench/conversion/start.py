"""From the exec of the program to the exec of ssh, beside a shell that starts ssh.

Runs as a command of its own where ssh is replaced by a clock (see start-in-place):

    start.py PROGRAM RUNS    prints the medians, in milliseconds, of the program and of the shell
"""

from __future__ import annotations

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

IDENTITY = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + "QUFB" * 90 + "\n-----END-----\n"


def milliseconds(command: list[str], environment: dict[str, str]) -> float:
    """From the start of the command until the first clock ran."""
    started = time.monotonic_ns()
    process = subprocess.Popen(command, env=environment, stderr=subprocess.PIPE)
    assert process.stderr is not None
    for line in process.stderr:
        found = re.match(rb"started (\d+)", line)
        if found:
            process.terminate()
            process.communicate()
            return (int(found[1]) - started) / 1e6
    raise RuntimeError("ssh was not started")


def main() -> None:
    program, runs = sys.argv[1], int(sys.argv[2])
    with tempfile.TemporaryDirectory() as place:
        environment = {
            "TMPDIR": place,
            "PATH": os.defpath,
            "EXPORT_SERVER_DESTINATIONS": "ssh://somebody@127.0.0.1:22",
            "EXPORT_SERVER_COMMAND_PATH": "/server",
            "EXPORT_SERVER_IDENTITY": IDENTITY,
            "EXPORT_RETRY_DELAY": "9",
        }
        ours, shell = [], []
        for _ in range(runs):
            ours.append(milliseconds([program], environment))
            shell.append(milliseconds(["/bin/sh", "-c", "/usr/bin/ssh; :"], environment))
    print(statistics.median(ours), statistics.median(shell))


main()
