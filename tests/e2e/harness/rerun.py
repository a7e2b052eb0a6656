"""A case run once more when a helper it cannot do without crashed under it.

A crash of a helper (the speech server dying of a signal) says nothing of
the program, and the run it spoils cannot be mended in place: the first
run's outcome is held back and, after such a crash, dropped for a second
run's. A case whose helper crashes twice fails with the second failure.
"""

import signal
import unittest

# The signals a process dies of by its own fault, not sent by the harness.
CRASHES = {signal.SIGSEGV, signal.SIGBUS, signal.SIGABRT, signal.SIGILL, signal.SIGFPE}


class HeldOutcome(unittest.TestResult):
    """What one run of a case reported, held to be passed on or dropped."""

    CALLS = ("startTest", "stopTest", "addSuccess", "addFailure", "addError", "addSkip",
             "addExpectedFailure", "addUnexpectedSuccess", "addSubTest", "addDuration")

    def __init__(self):
        super().__init__()
        self.calls = []

    def pass_on(self, result):
        for name, args in self.calls:
            method = getattr(result, name, None)
            if method is not None:
                method(*args)


def _held(name):
    def hold(self, *args):
        self.calls.append((name, args))
        own = getattr(unittest.TestResult, name, None)
        if own is not None:
            own(self, *args)
    hold.__name__ = name
    return hold


for _name in HeldOutcome.CALLS:
    setattr(HeldOutcome, _name, _held(_name))


class RunAgainAfterACrash:
    """For a TestCase: crashed() names what crashed under the last run, or
    gives None; such a run is dropped and the case runs once more."""

    def crashed(self):
        raise NotImplementedError

    def run(self, result=None):
        if result is None:
            result = self.defaultTestResult()
        held = HeldOutcome()
        super().run(held)
        crash = self.crashed()
        if crash:
            dropped = "".join("\n" + text for _, text in held.failures + held.errors)
            print("%s crashed under %s: this run's outcome is dropped and the case runs once "
                  "more. The dropped run reported:%s" % (crash, self.id(), dropped or " success"),
                  flush=True)
            held = HeldOutcome()
            super().run(held)
        held.pass_on(result)
        return result
