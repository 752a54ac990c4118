"""How long the tests wait for something to happen.

Every wait for an event is a deadline: it ends as soon as the event comes,
so a deadline far longer than the event needs costs nothing while all is
well, and only a failure takes longer to report.  The machines that run the
tests are shared and may have two cores, so the deadlines written in the
tests (what an idle machine needs, with room) are stretched by one factor,
MIRVAK_TIMEOUT_SCALE, by default 4.

A window in which something must NOT happen (no box comes up, no datagram
arrives) is not a deadline: stretching it would only make every run slower,
so such waits ask for it explicitly (stretch=False where an API has both
uses)."""

import os


def _scale():
    try:
        value = float(os.environ.get("MIRVAK_TIMEOUT_SCALE") or 4)
    except ValueError:
        value = 4.0
    return max(1.0, value)


SCALE = _scale()


def stretched(seconds, stretch=True):
    """The deadline for a wait written as `seconds` on an idle machine."""
    return seconds * SCALE if stretch else seconds
