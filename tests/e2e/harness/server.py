"""What every private display server of the harness shares: started on
entering, ended on leaving, its commands run with its environment, its logs
in a folder of its own for a failure report (harness.waits)."""

import os
import shutil
import subprocess
import tempfile

from harness.waits import LOGS, WAIT, Started, timed_out


class PrivateServer(Started):
    """A display server of the test's own: entering starts it, and a start
    that fails leaves nothing behind."""

    def run(self, args, check=True):
        try:
            return subprocess.run(args, env=self.env, check=check, capture_output=True,
                                  text=True, timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise timed_out(" ".join(args[:3]) + " to answer", WAIT) from None

    def log_file(self, name):
        """A log file of one of the server's processes, in a folder of the
        server's own, whose last lines a failure report gives."""
        if not getattr(self, "logs", None):
            self.logs = tempfile.mkdtemp(prefix="pwbatch-logs-")
        path = os.path.join(self.logs, name + ".log")
        LOGS["%s (%s)" % (name, self.logs)] = path
        return open(path, "w")

    def forget_logs(self):
        logs = getattr(self, "logs", None)
        if logs:
            for key in [key for key, path in LOGS.items() if path.startswith(logs + os.sep)]:
                del LOGS[key]
            shutil.rmtree(logs, ignore_errors=True)
            self.logs = None
