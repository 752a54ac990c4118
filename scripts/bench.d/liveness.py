"""Liveness under floods: while one peer floods a copy in each of the ways
that cost it the most (chat text at the speed of the link, whiteboard draws
of huge shapes, undo and redo over a heavy history, a conference's colour
changes from members that read nothing), how long another chat peer's
keep-alive query waits for its answer (the worst and the 99th percentile),
and how long the copy's tick takes for 45 ticks: a third caller's Chat
Request, left unanswered, is declined on its 45th second.  The floor is the
same measured on an idle copy of the same build in the same run.

Each measurement runs on a fresh copy in a namespace of its own, the
floods and the yardstick scripted on the tester host (tests/e2e/
liveness_peers.py).  A flood runs until the request is declined, or for
at most --bound seconds; a copy whose tick stopped shows that bound."""

import argparse
import itertools
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import benchlib  # noqa: E402
from benchlib import line, verdict  # noqa: E402
from liveness_peers import DECLINE_TICKS, FLOODS, measure  # noqa: E402
from test_chat_connection import place_call  # noqa: E402

TARGET_WORST_MS = 100.0
TARGET_P99_MS = 50.0
TARGET_DRIFT_S = 2.0
_names = (f"copy{n}" for n in itertools.count(1))


def run_one(net, make_host, exe, kind, bound):
    """The figures of one copy of exe, idle (kind None) or under a flood."""
    flood_kind = FLOODS.get(kind)
    host = make_host(next(_names), exe=exe, settings={"Mirvak": dict(flood_kind.settings)} if flood_kind else None)
    flood = None
    try:
        host.main_window()
        yardstick = place_call(net, host, 0x7E7E0301, "yardstick")
        flood = flood_kind(net, host) if flood_kind else None
        if flood:
            flood.prepare()
        return measure(net, host, yardstick, flood, bound)
    finally:
        if flood:
            flood.close()
        host.shutdown()
        host.remove()


def report(label, got, idle, bound):
    ticks = got.declined_after if got.declined_after is not None else bound
    worst, p99 = got.worst * 1000.0, got.p99 * 1000.0
    if idle is None:
        line(f"{label}: keep-alive worst", worst, "ms", width=52)
        line(f"{label}: keep-alive 99th percentile", p99, "ms", width=52)
        line(f"{label}: {DECLINE_TICKS} ticks", ticks, "s", width=52)
        return
    idle_ticks = idle.declined_after or bound
    late = "" if got.declined_after is not None else f" (not declined within {bound:.0f} s)"
    line(f"{label}: keep-alive worst", worst, "ms", idle.worst * 1000.0,
         f"< {TARGET_WORST_MS:.0f} ms: {verdict(worst < TARGET_WORST_MS)}", width=52)
    line(f"{label}: keep-alive 99th percentile", p99, "ms", idle.p99 * 1000.0,
         f"< {TARGET_P99_MS:.0f} ms: {verdict(p99 < TARGET_P99_MS)}", width=52)
    drift = abs(ticks - DECLINE_TICKS)
    line(f"{label}: {DECLINE_TICKS} ticks{late}", ticks, "s", idle_ticks,
         f"within {TARGET_DRIFT_S:.0f} s of {DECLINE_TICKS}: {verdict(drift <= TARGET_DRIFT_S)}", width=52)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", default=None, help="the program to measure (default: this tree's build)")
    parser.add_argument("--beside", default=None,
                        help="another build measured in the same run, each flood taking turns with the first's")
    parser.add_argument("--kinds", default=",".join(FLOODS),
                        help=f"the floods, comma-separated (default: {','.join(FLOODS)})")
    parser.add_argument("--bound", type=float, default=DECLINE_TICKS + 30.0,
                        help="seconds a flood runs at most, waiting for the request's refusal")
    args = parser.parse_args()
    kinds = [k.strip() for k in args.kinds.split(",") if k.strip()]
    unknown = [k for k in kinds if k not in FLOODS]
    if unknown:
        raise SystemExit(f"unknown floods {unknown}; known: {list(FLOODS)}")

    builds = [(args.exe, "")] + ([(args.beside, " (beside)")] if args.beside else [])
    with benchlib.bench_world() as (net, make_host):
        idle = {}
        for exe, suffix in builds:
            idle[exe] = run_one(net, make_host, exe, None, args.bound)
            report(f"idle copy{suffix}", idle[exe], None, args.bound)
        for kind in kinds:
            for exe, suffix in builds:
                report(f"{kind}{suffix}", run_one(net, make_host, exe, kind, args.bound), idle[exe], args.bound)


if __name__ == "__main__":
    main()
