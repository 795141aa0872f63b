"""The ssh that the program starts: its arguments, environment, descriptors, and its two files."""

from __future__ import annotations

import re
import shutil
import stat
from collections.abc import Iterator
from pathlib import Path

import pytest
from host_harness import PATIENCE, HostHarness
from observed_process import SSH, ssh_of, working_directory
from recorded_start import STRACE, RecordedStart
from standin.record import wait_until
from unreachable_servers import UNKNOWN_NAME, SilentListener
from wrapped_program import after, in_shell

HELLO_WAITS = {"ServerHello": {"instead": {"await": "never"}}}
HANDSHAKE_WAITS = {"ServerHandshake": {"instead": {"await": "never"}}}

needs_strace = pytest.mark.skipif(STRACE is None, reason="strace is not installed")


@pytest.fixture
def silent() -> Iterator[SilentListener]:
    with SilentListener() as listener:
        yield listener


def test_ssh_gets_exactly_these_arguments(harness: HostHarness, silent: SilentListener) -> None:
    ssh = ssh_of(harness.begin(server_destinations=silent.destination, server_command_path="/a b"))
    config, identity = ssh.arguments[2], ssh.arguments[14]
    assert ssh.arguments == [
        SSH,
        *("-F", config),
        *("-o", "ServerAliveInterval=5"),
        *("-o", "ServerAliveCountMax=3"),
        *("-o", "TCPKeepAlive=yes"),
        *("-o", "Compression=yes"),
        *("-o", "StrictHostKeyChecking=no"),
        *("-i", identity),
        *("-l", "nobody"),
        *("-p", str(silent.port)),
        "127.0.0.1",
        "/a b",
        "server",
    ]
    assert re.fullmatch(r".*/ZanburyToolProxy\.[A-Za-z0-9]{6}/config", config)
    assert identity == config.removesuffix("config") + "identity"


@pytest.mark.parametrize(
    ("form", "user", "host"),
    [
        pytest.param("any+scheme://ann@127.0.0.1:{port}", "ann", "127.0.0.1", id="any scheme"),
        pytest.param("//ann@127.0.0.1:{port}", "ann", "127.0.0.1", id="no scheme"),
        pytest.param("ssh://ann@127.0.0.1:{port}/a?b#c", "ann", "127.0.0.1", id="with a path"),
        pytest.param("ssh://ann:word@127.0.0.1:{port}", "ann", "127.0.0.1", id="with a password"),
        pytest.param("ssh://ann%40work@127.0.0.1:{port}", "ann@work", "127.0.0.1", id="escaped"),
        pytest.param("ssh://ann@127.0.0%2E1:{port}", "ann", "127.0.0.1", id="escaped host"),
        pytest.param("ssh://ann@127.0.0.1:00{port}", "ann", "127.0.0.1", id="leading zeros"),
        pytest.param(" \t\nssh://ann@127.0.0.1:{port}\n ", "ann", "127.0.0.1", id="with blanks"),
    ],
)
def test_user_host_and_port_come_from_the_url(
    harness: HostHarness, silent: SilentListener, form: str, user: str, host: str
) -> None:
    ssh = ssh_of(harness.begin(server_destinations=form.format(port=silent.port)))
    assert ssh.arguments[15:20] == ["-l", user, "-p", str(silent.port), host]


@needs_strace
def test_a_name_is_passed_on_as_it_is_written(harness: HostHarness, tmp_path: Path) -> None:
    # An ssh that is given such a name ends at once.
    recorded = RecordedStart(harness.program, tmp_path)
    harness.begin(program=recorded.program, server_destinations=f"ssh://ann@{UNKNOWN_NAME}:22")
    assert recorded.arguments_of_ssh()[15:20] == ["-l", "ann", "-p", "22", UNKNOWN_NAME]


def test_an_ipv6_address_loses_its_brackets(harness: HostHarness) -> None:
    try:
        listener = SilentListener("::1")
    except OSError:
        pytest.skip("no IPv6 here")
    with listener:
        ssh = ssh_of(harness.begin(server_destinations=f"ssh://ann@[::1]:{listener.port}"))
        assert ssh.arguments[15:20] == ["-l", "ann", "-p", str(listener.port), "::1"]


def test_ssh_has_no_environment_at_all(harness: HostHarness, silent: SilentListener) -> None:
    conversion = harness.begin(
        server_destinations=silent.destination,
        overrides={"HOME": "/root", "SSH_AUTH_SOCK": "/none", "PATH": "/usr/bin"},
    )
    assert ssh_of(conversion).environment == b""


def test_ssh_inherits_its_three_descriptors_and_no_other(
    harness: HostHarness, silent: SilentListener, tmp_path: Path
) -> None:
    document = tmp_path / "document"
    document.touch()
    leaky = after(harness.program, tmp_path, f"exec 7<'{document}' 8>>'{document}'")
    conversion = harness.begin(program=leaky, server_destinations=silent.destination)
    ssh = ssh_of(conversion)
    wait_until(lambda: "socket:" in str(ssh.descriptors), PATIENCE, "ssh's connection")
    descriptors = ssh.descriptors
    streams = [descriptors.pop(number) for number in range(3)]
    assert all(stream.startswith("pipe:") for stream in streams) and len(set(streams)) == 3
    # What is left ssh has made itself.
    own = ("socket:", "/dev/null", *streams)
    assert [target for target in descriptors.values() if not target.startswith(own)] == []


def test_other_children_inherit_three_descriptors_too(harness: HostHarness, tmp_path: Path) -> None:
    # ssh closes what it inherits by itself, so another child has to show it: an archiver that
    # writes down what is open. Descriptors from 10 on are the shell's own.
    program = Path(shutil.copy(harness.program, tmp_path))
    archiver, found = tmp_path / "ZanburyArchiver", tmp_path / "found"
    archiver.write_text(f"#!/bin/sh\n/bin/ls /proc/$$/fd > '{found}'\n")
    archiver.chmod(0o755)
    leaky = after(program, tmp_path, f"exec 7<'{harness.source}' 8>>'{harness.source}'")
    outcome = harness.convert(program=leaky)
    assert outcome.status == 1, outcome.report()
    numbers = {int(name) for name in found.read_text().split()}
    assert {number for number in numbers if number < 10} == {0, 1, 2}


def test_what_ssh_says_goes_to_the_standard_error_of_the_program(harness: HostHarness) -> None:
    conversion = harness.begin(server_destinations="ssh://ann@127.0.0.1:70001", retry_delay=60)
    conversion.wait_until(lambda now: "Bad port '70001'" in now.stderr_text)


def test_the_directory_is_private_and_so_is_the_key_whatever_the_umask(
    harness: HostHarness, silent: SilentListener, tmp_path: Path
) -> None:
    open_handed = after(harness.program, tmp_path, "umask 0")
    conversion = harness.begin(program=open_handed, server_destinations=silent.destination)
    directory = working_directory(conversion)
    assert stat.S_IMODE(directory.stat().st_mode) == 0o700
    assert stat.S_IMODE((directory / "identity").stat().st_mode) == 0o600
    assert sorted(path.name for path in directory.iterdir()) == ["config", "identity"]
    assert (directory / "config").read_bytes() == b""
    assert stat.S_IMODE((directory / "config").stat().st_mode) == 0o666


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("no line feed at the end", id="nothing is added"),
        pytest.param("cl\u00e9 \U0001f511\r\n\n", id="UTF-8, line ends as they are"),
        pytest.param("", id="empty"),
    ],
)
def test_the_identity_file_holds_the_text_of_the_variable(
    harness: HostHarness, silent: SilentListener, text: str
) -> None:
    conversion = harness.begin(server_destinations=silent.destination, server_identity=text)
    assert (working_directory(conversion) / "identity").read_bytes() == text.encode()


@needs_strace
def test_the_key_is_written_into_a_file_that_is_restricted_already(
    harness: HostHarness, silent: SilentListener, tmp_path: Path
) -> None:
    calls = tmp_path / "calls"
    calls.touch()
    traced_calls = "trace=openat,open,chmod,fchmod,fchmodat,write,execve"
    tracer = f"{STRACE} -f -o {calls} -e {traced_calls}"
    traced = in_shell(harness.program, tmp_path, before=tracer)
    conversion = harness.begin(program=traced, server_destinations=silent.destination)
    wait_until(lambda: f'execve("{SSH}"' in calls.read_text(), PATIENCE, "the start of ssh")
    conversion.kill()
    steps = [step for line in calls.read_text().splitlines() if (step := _step_of(line))]
    assert steps == ["made", "mode 0600", "key written", "ssh started"]


def _step_of(call: str) -> str | None:
    """What a system call does to the identity file; None for all that have another purpose."""
    meanings = {
        r'openat\(.*/identity", O_WRONLY\|O_CREAT\|O_EXCL\|O_NOFOLLOW\|O_CLOEXEC, 0600\)': "made",
        r"fchmod\(\d+, 0600\)": "mode 0600",
        r'write\(\d+, "-----BEGIN': "key written",
        rf'execve\("{SSH}"': "ssh started",
    }
    return next((step for form, step in meanings.items() if re.search(form, call)), None)


def test_the_key_is_gone_from_the_disk_once_the_server_has_said_hello(harness: HostHarness) -> None:
    conversion = harness.begin(HANDSHAKE_WAITS)
    harness.server.begun(1).wait_for_frame("ClientHandshake")
    assert [path.name for path in working_directory(conversion).iterdir()] == ["config"]


def test_the_key_is_there_until_the_server_has_said_hello(harness: HostHarness) -> None:
    conversion = harness.begin(HELLO_WAITS)
    harness.server.begun(1)
    identity = working_directory(conversion) / "identity"
    assert identity.read_text() == harness.sshd.identity_text


def test_the_server_program_is_asked_to_be_the_server(harness: HostHarness) -> None:
    harness.convert()
    assert harness.connection().argv[1:] == ["server"]
    assert "EXPORT_SERVER_IDENTITY" not in harness.connection().environment


def test_no_secret_stands_in_an_argument_list(harness: HostHarness) -> None:
    conversion = harness.begin(HANDSHAKE_WAITS)
    harness.server.begun(1).wait_for_frame("ClientHandshake")
    key_lines = harness.sshd.identity_text.splitlines()[1:-1]
    words = " ".join(ssh_of(conversion).arguments)
    assert key_lines and not any(line in words for line in key_lines)
