"""No peer can stall the program: while one peer floods it in each of the
ways that cost a copy the most (chat text at the speed of the link,
whiteboard draws of huge shapes, undo and redo over a heavy history, a
conference's colour changes from members that read nothing), another
peer's keep-alive query is answered promptly and the one-second tick keeps
its time: a third caller's Chat Request left unanswered is declined on its
45th second, not when the flood ends."""

import pytest

import liveness_peers
from deadline import stretched
from liveness_peers import DECLINE_TICKS, FLOODS
from peers import NACK_REFUSED
from test_chat_connection import place_call

# An answer that waits for a stretch of the flood's work, rather than for
# one bounded step of it, takes seconds; a loaded machine takes a fraction
# of one.
ANSWER_BOUND = stretched(0.5)
# The tick may lose a little to a loaded machine, never the flood's length.
DECLINE_BOUND = DECLINE_TICKS + stretched(3)


@pytest.mark.parametrize("kind", list(FLOODS))
def test_a_flooding_peer_holds_up_neither_other_peers_nor_the_tick(program, net, kind):
    alice = program("alice", settings={"Mirvak": FLOODS[kind].settings})
    alice.main_window()
    yardstick = place_call(net, alice, 0x7E7E0301, "yardstick")
    flood = FLOODS[kind](net, alice)
    try:
        flood.prepare()
        got = liveness_peers.measure(net, alice, yardstick, flood, DECLINE_BOUND)
    finally:
        flood.close()
        yardstick.close()
    print(f"{kind}: {got}")
    assert got.sent > 0, "the flood sent nothing"
    assert got.declined_after is not None, f"the tick stopped: {got}"
    assert got.reply.word == "NACK" and got.reply.reason == NACK_REFUSED, got.reply
    # Ticks never come faster than a second apart.
    assert got.declined_after >= DECLINE_TICKS - 2, f"declined too early: {got}"
    assert got.worst < ANSWER_BOUND, f"another peer's keep-alive waited: {got}"
