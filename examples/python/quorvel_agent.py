"""Starting quorvel-audio from a Python owner application (standard library only).

The agent is a child process: its command line picks the job, standard
output carries the result, one line on standard error says why a job failed
(exit status 1). The long-running jobs (-Capture, -watch) run until the
owner closes the agent's standard input; an owner that dies closes that pipe
too, so the agent never outlives it.
"""
import os
import shutil
import signal
import subprocess
import sys

AGENT_NAME = "quorvel-audio"
# How long a stopped agent may take to finish before it is killed.
STOP_GRACE_SECONDS = 5


class AgentError(Exception):
    """The agent ended with a status other than 0; `message` is its error line."""

    def __init__(self, status, message):
        super().__init__(f"{AGENT_NAME} failed (status {status}): {message or 'no error line'}")
        self.status = status
        self.message = message


def agent_path():
    """The binary: $QUORVEL_AUDIO_BINARY, one next to this program, or the installed one."""
    configured = os.environ.get("QUORVEL_AUDIO_BINARY")
    if configured:
        return configured
    bundled = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "bin", AGENT_NAME)
    if os.access(bundled, os.X_OK):
        return bundled
    return shutil.which(AGENT_NAME) or AGENT_NAME


def exit_on_termination_signals():
    """SIGTERM and SIGHUP unwind like Ctrl-C, so `with Agent(...)` blocks stop their agent."""
    def unwind(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, unwind)
    signal.signal(signal.SIGHUP, unwind)


class Agent:
    """A running long job (-Capture or -watch); a context manager that always stops it."""

    def __init__(self, arguments):
        self.process = subprocess.Popen(
            [agent_path(), *arguments],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    @property
    def stdout(self):
        return self.process.stdout

    def request_stop(self):
        """Closing stdin is the agent's stop signal; it ends with status 0."""
        if self.process.stdin and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass  # it has ended already

    def stop(self):
        """Stops the agent, waits for it, and returns its status and error line."""
        self.request_stop()
        try:
            status = self.process.wait(STOP_GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        error = self.process.stderr.read().decode("utf-8", "replace").strip()
        self.process.stdout.close()
        self.process.stderr.close()
        return status, error

    def check(self):
        """Stops the agent; raises AgentError when it ended with a failure."""
        status, error = self.stop()
        if status != 0:
            raise AgentError(status, error.splitlines()[-1] if error else "")

    def __enter__(self):
        return self

    def __exit__(self, *_exception):
        if not self.process.stderr.closed:  # left early (an exception, a signal)
            # Nobody reads its output any more: closing it keeps the agent
            # from blocking on a full pipe while it stops.
            self.process.stdout.close()
            self.stop()


def run(arguments, input_bytes=b"", timeout=None):
    """Runs a one-shot job (-devices, -list, -protect, -unprotect) and returns its stdout."""
    process = subprocess.Popen(
        [agent_path(), *arguments],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        output, error = process.communicate(input_bytes, timeout)
    finally:
        if process.poll() is None:  # interrupted or timed out: leave nothing behind
            process.kill()
            process.wait()
    if process.returncode != 0:
        lines = error.decode("utf-8", "replace").strip().splitlines()
        raise AgentError(process.returncode, lines[-1] if lines else "")
    return output
