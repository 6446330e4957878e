"""Checks and waits on a condition: the only ways a driver waits."""

import time


class Failure(Exception):
    """A check that did not hold; its message says what was seen."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=10.0, step=0.05):
    """Calls `predicate` until it gives a true value, which it returns;
    raises Failure naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(step)
