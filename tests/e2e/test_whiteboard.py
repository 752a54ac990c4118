"""The shared whiteboard between a real copy and a scripted chat peer, and
between two real copies: the join handshake, draw messages byte for byte in
both directions, undo per user, hostile messages, the frame with its strips
and corners, and the participants dialog."""

import struct
import threading
import time

from PIL import Image

from harness import COMMAND_PORT, wait_until
from peers import ChatPeer, ProtocolError, TalkRequest, query_record, read_reply
from test_chat_connection import answer_yes, call_by_dialog, place_call
import whiteboard_peers as wbp
from whiteboard_peers import WhiteboardPeer

IDM_DRAW = 67
OK = 1
WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP = 0x200, 0x201, 0x202, 0x204, 0x205
MK_LBUTTON, MK_RBUTTON = 1, 2
WM_CHAR = 0x102
# Where the picture's top-left pixel is on the screen while the frame sits
# at (100, 50): the drawing area is at (40, 40) inside it.
AREA_X, AREA_Y = 140, 90
RED, BLUE, BLACK, WHITE, GREEN = (255, 0, 0), (0, 0, 255), (0, 0, 0), (255, 255, 255), (0, 255, 0)


def lparam(x, y):
    return ((y & 0xFFFF) << 16) | (x & 0xFFFF)


class Slate:
    """The windows of an open WhiteSlate of one copy."""

    def __init__(self, host, frame):
        self.host = host
        self.frame = frame
        kids = host.children(frame)
        self.by_class = {}
        for w in kids:
            self.by_class.setdefault(w.cls, []).append(w.hwnd)
        self.area = self.by_class["MVWBDrawArea"][0]
        self.help = self.by_class["MVWBHelpArea"][0]
        self.right = self.by_class["MVWBRTools"][0]
        self.left = self.by_class["MVWBLTools"][0]
        self.top = self.by_class["MVWBTTools"][0]

    def help_text(self):
        return self.host.text(self.help)

    def wait_help(self, text, timeout=10.0):
        assert wait_until(lambda: self.help_text() == text, timeout), self.help_text()

    def click(self, hwnd, x, y, right=False):
        down, up, key = (WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON) if right else (WM_LBUTTONDOWN, WM_LBUTTONUP,
                                                                                 MK_LBUTTON)
        self.host.post(hwnd, down, key, lparam(x, y))
        self.host.post(hwnd, up, 0, lparam(x, y))

    def drag(self, points, release=None, right=False):
        """A press at the first point, moves through the others, a release at
        the release point (else the last), all posted to the drawing area."""
        down, up, key = (WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON) if right else (WM_LBUTTONDOWN, WM_LBUTTONUP,
                                                                                 MK_LBUTTON)
        x, y = points[0]
        self.host.post(self.area, down, key, lparam(x, y))
        for x, y in points[1:]:
            self.host.post(self.area, WM_MOUSEMOVE, key, lparam(x, y))
        x, y = release or points[-1]
        self.host.post(self.area, up, 0, lparam(x, y))

    def select_tool(self, y):
        self.click(self.left, 16, y)

    def undo(self):
        # The undo button of the right strip: x 4-32, y H-72 to H-40 (H 300).
        self.click(self.right, 16, 300 - 56)


def open_slate(host, main):
    host.command(main.hwnd, IDM_DRAW)
    frame = host.find_window("MVWhiteSlate", timeout=15)
    assert frame, "the WhiteSlate did not open"
    return Slate(host, frame)


def pixel(img, x, y):
    return img.getpixel((AREA_X + x, AREA_Y + y))[:3]


def shot(screenshot, name, until):
    """The screen once until(image) holds for it (what the WhiteSlate was
    given has been painted), or the last one taken by the deadline."""
    img = None

    def painted():
        nonlocal img
        img = Image.open(screenshot(name)).convert("RGB")
        return until(img)
    wait_until(painted, 10, interval=0.2)
    return img


def joined_peer(program, net):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "700 500 500 300 1"}})
    main = alice.main_window()
    chat = place_call(net, alice, 0x51, "bob")
    peer = WhiteboardPeer(chat)
    slate = open_slate(alice, main)
    assert peer.next_messages(1) == [wbp.join()], "opening greets every connection"
    peer.send(wbp.join())
    assert peer.next_messages(1) == [wbp.join()], "a new member is answered alone"
    slate.wait_help("Bob has joined the WhiteSlate session")
    return alice, main, chat, peer, slate


def test_scripted_peer_joins_and_draws_are_exchanged_byte_for_byte(program, net, screenshot):
    alice, main, chat, peer, slate = joined_peer(program, net)
    # A join from a member is not answered again: the handshake ends.
    peer.send(wbp.join())
    assert peer.quiet(1.0) == []

    # The peer's pencil stroke arrives in two messages and is drawn in red.
    peer.send(wbp.draw_start(wbp.PENCIL, [(20, 30), (120, 30)], size=4, colours=0x90))
    peer.send(wbp.more_points([(120, 80)], done=1))

    # A local pencil stroke of 13 stored points: points 0-7 go out when the
    # ninth comes, then the eight that end at the last stored one, 5-12, with
    # the done flag at the release; the release point itself stays local.
    stroke = [(30 + 10 * i, 150) for i in range(13)]
    slate.drag(stroke, release=(30 + 10 * 13, 150))
    first, last = peer.next_messages(2)
    assert first == wbp.draw_start(wbp.PENCIL, stroke[:8], size=1, colours=0x01)
    assert last == wbp.more_points(stroke[5:13], done=1)
    img = shot(screenshot, "whiteboard-peer-and-local", lambda i: pixel(i, 80, 150) == BLACK)
    assert pixel(img, 70, 30) == RED and pixel(img, 120, 55) == RED
    assert pixel(img, 80, 150) == BLACK

    # The peer undoes its own stroke: only that one goes.
    peer.send(wbp.undo())
    slate.wait_help("Freehand undone by Bob")
    img = shot(screenshot, "whiteboard-peer-undone", lambda i: pixel(i, 70, 30) == WHITE)
    assert pixel(img, 70, 30) == WHITE and pixel(img, 80, 150) == BLACK

    # The local undo goes to the member first and then undoes the local stroke.
    slate.undo()
    assert peer.next_messages(1) == [wbp.undo()]
    slate.wait_help("Freehand undone")
    img = shot(screenshot, "whiteboard-local-undone", lambda i: pixel(i, 80, 150) == WHITE)
    assert pixel(img, 80, 150) == WHITE

    # The exit button sends a leave, 10 bytes with its record header.
    slate.click(slate.top, 400 - 20, 16)
    leave = peer.next_messages(1)
    assert leave == [wbp.leave()]
    rec = [r for r in chat.reader.records if r.word == "WBDT"][-1]
    assert struct.unpack_from("<I", rec.data, 4)[0] == 10
    assert wait_until(lambda: not alice.find_window("MVWhiteSlate"), 10)
    chat.close()


def test_exit_ends_a_whiteboard_peers_connection_without_a_leave_first(program, net):
    """Exit closes the chat connections before the WhiteSlate: its peer sees
    the connection end as when the user hangs up, with nothing before it."""
    alice, main, chat, peer, slate = joined_peer(program, net)
    assert alice.stop() == 0, alice.program.output()

    def ended():
        try:
            chat.receive(0.5)
        except (ProtocolError, OSError):
            return True
        return False
    assert wait_until(ended, 10)
    assert peer.messages()[peer.seen:] == []
    chat.close()


LB_GETCOUNT = 0x18B
BM_CLICK = 0x00F5
IDYES, IDNO, NO_WARN_CHECK = 6, 7, 1000
PARTICIPANTS_LIST = 1005


def list_count(host, dialog):
    items = [w for w in host.children(dialog) if w.id == PARTICIPANTS_LIST]
    assert items, "no participants list"
    return host.send(items[0].hwnd, LB_GETCOUNT)


def test_hostile_and_old_peers_change_nothing_and_participants_follow(program, net, screenshot):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "700 500 500 300 1"}})
    main = alice.main_window()
    chat = place_call(net, alice, 0x51, "bob")
    peer = WhiteboardPeer(chat)
    slate = open_slate(alice, main)
    assert peer.next_messages(1) == [wbp.join()]

    # An older WhiteSlate is told to upgrade and is not entered.
    peer.send(wbp.join(version=1))
    box = alice.msgbox(timeout=10, press=OK)
    assert box and box.caption == "Older WhiteSlate detected."
    assert box.text == ("Bob is running an older version of WhiteSlate.  Please advise them that they must "
                        "upgrade before they can WhiteSlate with you.")
    slate.click(slate.right, 16, 16)
    dialog = alice.find_window("#32770", "Current WhiteSlate Participants:", timeout=10)
    assert dialog, "no participants dialog"
    assert list_count(alice, dialog) == 0
    peer.send(wbp.join())
    assert peer.next_messages(1) == [wbp.join()]
    assert wait_until(lambda: list_count(alice, dialog) == 1, 10)

    # Hostile draw messages: short, unknown kinds and tools, indexes out of
    # range.  None draws anything; the program goes on.
    hostile = [
        wbp.draw_start(wbp.PENCIL, [(330, 20), (390, 60)], size=8)[:20],
        wbp.more_points([(5, 5)])[:34],
        bytes([9, 2]) + bytes(38),
        wbp.draw_start(99, [(330, 20), (390, 60)], size=8),
        wbp.draw_start(wbp.BRUSH, [(360, 40)], size=200, flags=1),
        wbp.text_start(330, 20, b"X", font=9),
        wbp.text_start(330, 20, b"X", size_index=11),
        bytes([1]),
    ]
    for m in hostile:
        peer.send(m)
    chat.send_record(b"WBDT" + struct.pack("<I", 8))
    # A valid stroke after them is drawn.
    peer.send(wbp.draw_start(wbp.LINE, [(20, 250), (300, 250)], size=4, colours=0xC0, done=1))
    assert peer.quiet(1.0) == []
    img = shot(screenshot, "whiteboard-after-hostile", lambda i: pixel(i, 150, 250) == BLUE)
    assert pixel(img, 150, 250) == BLUE
    for x, y in ((360, 40), (340, 27), (380, 53)):
        assert pixel(img, x, y) == WHITE, (x, y)
    assert alice.main_window()

    # A clear with the warning: No with the box ticked clears nothing but
    # turns the warning off; the next clear goes out at once.
    slate.click(slate.right, 16, 300 - 20)
    confirm = alice.find_window("#32770", "Everything will be erased.", timeout=10)
    assert confirm, "no erase confirmation"
    alice.click(confirm, NO_WARN_CHECK)
    alice.command(confirm, IDNO)
    assert wait_until(lambda: not alice.find_window("#32770", "Everything will be erased."), 10)
    assert peer.quiet(1.0) == []
    slate.click(slate.right, 16, 300 - 20)
    assert peer.next_messages(1) == [wbp.clear_start()]
    slate.wait_help("WhiteSlate cleared")
    img = shot(screenshot, "whiteboard-cleared", lambda i: pixel(i, 150, 250) == WHITE)
    assert pixel(img, 150, 250) == WHITE and pixel(img, 0, 0) == BLACK

    # The peer's own clear names it; undoing the local clear brings back the
    # picture under it.
    peer.send(wbp.clear_start(colours=0x09))
    slate.wait_help("WhiteSlate cleared by Bob")
    slate.undo()
    assert peer.next_messages(1) == [wbp.undo()]
    slate.wait_help("WhiteSlate clear undone")

    # A leave empties the slot and says so; closing the WhiteSlate closes
    # the dialog.
    peer.send(wbp.leave())
    slate.wait_help("Bob has left the WhiteSlate session")
    assert wait_until(lambda: list_count(alice, dialog) == 0, 10)
    slate.click(slate.top, 400 - 20, 16)
    assert peer.next_messages(1) == [wbp.leave()]
    assert wait_until(lambda: not alice.find_window("#32770", "Current WhiteSlate Participants:"), 10)
    # Draw messages while the WhiteSlate is closed are dropped.
    peer.send(wbp.draw_start(wbp.LINE, [(20, 100), (300, 100)], size=4, colours=0xC0, done=1))
    slate = open_slate(alice, main)
    assert peer.next_messages(1) == [wbp.join()]
    img = shot(screenshot, "whiteboard-reopened", lambda i: pixel(i, 150, 100) == WHITE)
    assert pixel(img, 150, 100) == WHITE
    chat.close()


def two_copies_slates(program, net):
    """Alice calls Bob; B opens its WhiteSlate first, A's opening then
    greets B, which shows A and answers.  Both copies and both WhiteSlates."""
    bob = program("bob", settings={"Mirvak": {"WINDOW": "700 0 500 300 1"}})
    bob_address = f"bob@{bob.addr}"
    alice = program("alice", bob_address, settings={"Mirvak": {"WINDOW": "700 500 500 300 1"}})
    call_by_dialog(alice, bob_address)
    answer_yes(bob)
    alice_main, bob_main = alice.main_window(), bob.main_window()
    assert wait_until(lambda: [w for w in bob.children(bob_main.hwnd) if w.cls == "MirvakRemote"] or None, 15)
    assert wait_until(lambda: [w for w in alice.children(alice_main.hwnd) if w.cls == "MirvakRemote"] or None, 15)
    bob_slate = open_slate(bob, bob_main)
    alice_slate = open_slate(alice, alice_main)
    bob_slate.wait_help("Alice has joined the WhiteSlate session")
    return alice, bob, alice_slate, bob_slate


def test_two_copies_draw_together(program, net, screenshot):
    alice, bob, alice_slate, bob_slate = two_copies_slates(program, net)
    # B's opening join reached A while A's WhiteSlate was closed: A took B
    # in silently, so B's answer finds B already there and A shows nothing.
    time.sleep(1.0)
    assert alice_slate.help_text() == ""

    # A draws an ellipse outline and a freehand stroke; B's picture gets both.
    alice_slate.select_tool(148 + 16)
    alice_slate.wait_help("Ellipse drawing tool selected.")
    alice_slate.drag([(60, 60), (100, 90), (140, 120)])
    alice_slate.select_tool(4 + 16)
    alice_slate.drag([(40, 200), (120, 200), (200, 200), (300, 200)], right=True)
    # A leaves; B says so, and only B's frame is left on the screen.  The
    # leave is posted behind the drags and follows their strokes to B.
    alice_slate.click(alice_slate.top, 400 - 20, 16)
    bob_slate.wait_help("Alice has left the WhiteSlate session")
    img = shot(screenshot, "whiteboard-two-copies", lambda i: pixel(i, 200, 200) == (191, 0, 0))
    assert pixel(img, 100, 60) == BLACK, "the ellipse's outline, top middle"
    assert pixel(img, 200, 200) == (191, 0, 0), "the right button's dark red stroke"
    assert pixel(img, 100, 150) == WHITE
    bob_slate.click(bob_slate.top, 400 - 20, 16)
    assert wait_until(lambda: not bob.find_window("MVWhiteSlate"), 10)


def test_frame_strips_corners_and_reopening(program, net, screenshot):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "700 500 500 300 1"}})
    main = alice.main_window()
    slate = open_slate(alice, main)
    frame = alice.window(slate.frame)
    assert frame.rect[:2] == (100, 50) and frame.rect[2] - frame.rect[0] == 480 and frame.rect[3] - frame.rect[1] == 380
    assert frame.text == "Mirvak - WhiteSlate"
    screenshot("whiteboard-frame")

    # Hints of the strips and the drawing area.
    alice.post(slate.right, WM_MOUSEMOVE, 0, lparam(16, 300 - 56))
    slate.wait_help("Undo tool to Undo or Redo previous draw.")
    alice.post(slate.area, WM_MOUSEMOVE, 0, lparam(100, 100))
    slate.wait_help("Click and drag to draw freehand.")
    slate.undo()
    slate.wait_help("Previous draw is too old, cannot undo.")

    # The title area drags the frame and keeps its size.
    alice.post(slate.top, WM_LBUTTONDOWN, MK_LBUTTON, lparam(100, 16))
    alice.post(slate.top, WM_MOUSEMOVE, MK_LBUTTON, lparam(150, 46))
    alice.post(slate.top, WM_LBUTTONUP, 0, lparam(150, 46))
    assert wait_until(lambda: alice.window(slate.frame).rect == (150, 80, 630, 460), 10), \
        alice.window(slate.frame).rect
    alice.post(slate.top, WM_LBUTTONDOWN, MK_LBUTTON, lparam(150, 16))
    alice.post(slate.top, WM_MOUSEMOVE, MK_LBUTTON, lparam(100, -14))
    alice.post(slate.top, WM_LBUTTONUP, 0, lparam(100, -14))
    assert wait_until(lambda: alice.window(slate.frame).rect == (100, 50, 580, 430), 10)

    # The bottom-right corner dragged far out stops at 640 by 480; the
    # strips hide while it is held and come back at the release.
    corner = [w for w in alice.children(slate.frame) if w.cls == "MVWBCorner"]
    br = max(corner, key=lambda w: (w.rect[0], w.rect[1])).hwnd
    alice.post(br, WM_LBUTTONDOWN, MK_LBUTTON, lparam(20, 20))
    alice.post(br, WM_MOUSEMOVE, MK_LBUTTON, lparam(520, 520))
    assert wait_until(lambda: not alice.window(slate.top).visible, 10)
    alice.post(br, WM_LBUTTONUP, 0, lparam(20, 20))
    assert wait_until(lambda: alice.window(slate.top).visible, 10)
    rect = alice.window(slate.frame).rect
    assert (rect[2] - rect[0], rect[3] - rect[1]) == (640, 480)
    assert alice.window(slate.area).rect[2] - alice.window(slate.area).rect[0] == 560
    # Far in: 470 by 380.
    alice.post(br, WM_LBUTTONDOWN, MK_LBUTTON, lparam(20, 20))
    alice.post(br, WM_MOUSEMOVE, MK_LBUTTON, lparam(-600, -600))
    alice.post(br, WM_LBUTTONUP, 0, lparam(-600, -600))
    assert wait_until(lambda: alice.window(slate.frame).rect[2] - alice.window(slate.frame).rect[0] == 470, 10)
    rect = alice.window(slate.frame).rect
    assert (rect[0], rect[1], rect[3] - rect[1]) == (100, 50, 380)

    # A press on exit released over minimize minimizes.
    alice.post(slate.top, WM_LBUTTONDOWN, MK_LBUTTON, lparam(390 - 20, 16))
    alice.post(slate.top, WM_LBUTTONUP, 0, lparam(390 - 56, 16))
    assert wait_until(lambda: alice.window(slate.frame).minimized, 10)

    # Choose the line, then close and reopen: the frame starts over at
    # 480 by 380 at (100, 50) with the pencil.
    slate.select_tool(40 + 16)
    slate.wait_help("Line drawing tool selected.")
    alice.post(slate.top, WM_LBUTTONDOWN, MK_LBUTTON, lparam(390 - 20, 16))
    alice.post(slate.top, WM_LBUTTONUP, 0, lparam(390 - 20, 16))
    assert wait_until(lambda: not alice.find_window("MVWhiteSlate"), 10)
    slate = open_slate(alice, main)
    rect = alice.window(slate.frame).rect
    assert rect == (100, 50, 580, 430)
    alice.post(slate.area, WM_MOUSEMOVE, 0, lparam(100, 100))
    slate.wait_help("Click and drag to draw freehand.")


def boxes(host, caption):
    """The visible dialog boxes of that caption."""
    return [w for w in host.top_windows() if w.cls == "#32770" and w.visible and w.text == caption]


def test_a_burst_of_older_joins_shows_one_box_and_the_copy_keeps_answering(program, net):
    alice, main, chat, peer, slate = joined_peer(program, net)
    # Twenty joins of an older WhiteSlate in one go, then a keep-alive query.
    for _ in range(20):
        peer.send(wbp.join(version=1))
    assert wait_until(lambda: boxes(alice, "Older WhiteSlate detected."), 20), "no box"
    chat.send_record(query_record("QCON"))
    assert chat.wait_record("QAFR", timeout=15), "the chat stream went quiet while the box was up"
    time.sleep(1.0)
    assert len(boxes(alice, "Older WhiteSlate detected.")) == 1
    alice.msgbox(timeout=10, press=1)
    # The joins that came while it showed raise no further box.
    assert not wait_until(lambda: boxes(alice, "Older WhiteSlate detected."), 3)
    peer.send(wbp.join(version=1))
    box = alice.msgbox(timeout=15, press=1)
    assert box and box.caption == "Older WhiteSlate detected.", "a later join is boxed again"
    chat.close()


def test_a_request_dialog_in_the_middle_of_a_stroke_still_sends_it_whole(program, net):
    alice, main, chat, peer, slate = joined_peer(program, net)
    # Pressed and dragged, not yet released: nothing has gone out.
    stroke = [(40 + 15 * i, 200 + (i % 2) * 12) for i in range(6)]
    alice.post(slate.area, WM_LBUTTONDOWN, MK_LBUTTON, lparam(*stroke[0]))
    for x, y in stroke[1:]:
        alice.post(slate.area, WM_MOUSEMOVE, MK_LBUTTON, lparam(x, y))
    assert peer.quiet(1.0) == []
    # A caller rings: its Chat Request dialog takes the focus.
    sock = net.connect(net.tester, alice.addr, COMMAND_PORT, timeout=10)
    sock.sendall(TalkRequest(conn_id=0x77, user="alice", count=1, handle="Dave",
                             address=f"dave@{net.TESTER_ADDR}").build())
    got = peer.next_messages(1, timeout=20)
    assert got == [wbp.draw_start(wbp.PENCIL, stroke + [stroke[-1]], size=1, done=1, colours=0x01)], got
    answer_yes(alice)
    assert read_reply(sock, timeout=15).accepted
    # The release that comes after changes nothing more.
    alice.post(slate.area, WM_LBUTTONUP, 0, lparam(*stroke[-1]))
    assert peer.quiet(1.0) == []
    ChatPeer(sock).close()
    chat.close()


def drawing_areas(screenshot, name, frames):
    """The visible drawing areas (400 by 282) of frames at these screen
    positions, from one screenshot."""
    img = Image.open(screenshot(name)).convert("RGB")
    return [img.crop((x + 40, y + 40, x + 440, y + 322)) for x, y in frames]


def test_two_copies_drawing_in_turn_keep_one_picture(program, net, screenshot):
    alice, bob, alice_slate, bob_slate = two_copies_slates(program, net)
    # Bob's frame goes below Alice's, so that one screenshot shows both.
    bob.post(bob_slate.top, WM_LBUTTONDOWN, MK_LBUTTON, lparam(100, 16))
    bob.post(bob_slate.top, WM_MOUSEMOVE, MK_LBUTTON, lparam(100, 466))
    bob.post(bob_slate.top, WM_LBUTTONUP, 0, lparam(100, 466))
    assert wait_until(lambda: bob.window(bob_slate.frame).rect == (100, 500, 580, 880), 10)
    frames = [(100, 50), (100, 500)]

    def same_picture(step):
        """Both drawing areas alike, waiting for the other copy to catch up."""
        seen = {}

        def alike():
            mine, theirs = drawing_areas(screenshot, f"whiteboard-turns-{step}", frames)
            seen["diff"] = sum(a != b for a, b in zip(mine.getdata(), theirs.getdata()))
            return seen["diff"] == 0
        assert wait_until(alike, 30, interval=1.0), f"{step}: {seen['diff']} pixels differ"

    def curve(x0, y0, n):
        return [(x0 + 9 * i, y0 + (i - n // 2) ** 2) for i in range(n)]

    alice_slate.select_tool(148 + 16)
    alice_slate.drag([(60, 60), (100, 90), (140, 120)])
    same_picture("ellipse")
    bob_slate.select_tool(40 + 16)
    bob_slate.drag([(200, 20), (260, 60), (300, 80)])
    same_picture("line")
    alice_slate.select_tool(4 + 16)
    alice_slate.drag(curve(30, 150, 13), right=True)
    same_picture("freehand")
    bob_slate.select_tool(112 + 16)
    bob_slate.drag([(20, 200), (60, 230), (90, 260)])
    same_picture("rectangle")
    alice_slate.select_tool(184 + 16)
    alice_slate.click(alice_slate.area, 250, 150)
    alice.type_chars(alice_slate.frame, "Hi")
    alice_slate.select_tool(4 + 16)   # ends the entry
    same_picture("text")
    bob_slate.select_tool(4 + 16)
    bob_slate.drag(curve(200, 180, 19))
    same_picture("second freehand")
    bob_slate.undo()
    alice_slate.wait_help("Freehand undone by Bob")
    same_picture("undo")
    alice_slate.undo()
    bob_slate.wait_help("Text undone by Alice")
    same_picture("undo of the text")
    alice_slate.undo()
    bob_slate.wait_help("Text redone by Alice")
    same_picture("redo of the text")
    mine, _ = drawing_areas(screenshot, "whiteboard-turns-end", frames)
    assert len(set(mine.getdata())) >= 4, "the picture holds the draws"


def test_a_peers_stream_of_undos_never_freezes_the_picture(program, net, screenshot):
    alice = program("alice", settings={"Mirvak": {"WINDOW": "700 500 500 300 1"}})
    main = alice.main_window()
    ann = WhiteboardPeer(place_call(net, alice, 0x61, "ann"))
    ben = WhiteboardPeer(place_call(net, alice, 0x62, "ben"))
    slate = open_slate(alice, main)
    for peer in (ann, ben):
        assert peer.next_messages(1) == [wbp.join()]
        peer.send(wbp.join())
        assert peer.next_messages(1) == [wbp.join()]

    # Ann fills the whole history with heavy draws: filled green rectangles
    # with trails from the corner to the far one, 512 of them in each.
    far = (560, 382)
    heavy = []
    for _ in range(16):
        heavy.append(wbp.draw_start(wbp.RECTANGLE, [(0, 0)] + [far] * 7, flags=1, size=1, trails=1, colours=0xAA))
        heavy += [wbp.more_points([far] * 8)] * 63
    ann.send_all(heavy)
    shot(screenshot, "whiteboard-heavy-history", lambda i: pixel(i, 150, 200) == GREEN)

    # Then she undoes and redoes her last one without a pause, while Ben
    # draws a blue line: it shows within seconds.
    stop = threading.Event()

    def drip():
        while not stop.is_set():
            ann.send(wbp.undo())
            stop.wait(0.05)
    dripping = threading.Thread(target=drip, daemon=True)
    dripping.start()
    try:
        assert wait_until(lambda: slate.help_text().startswith("Rectangle ") and slate.help_text().endswith(" by Ann"),
                          10), slate.help_text()
        ben.send(wbp.draw_start(wbp.LINE, [(20, 200), (300, 200)], size=8, colours=0xC0, done=1))
        seen = {}

        def line_shows():
            seen["img"] = Image.open(screenshot("whiteboard-line-through-undos")).convert("RGB")
            return pixel(seen["img"], 150, 200) == BLUE
        assert wait_until(line_shows, 5, interval=0.2), "Ben's line did not show while Ann's undos came"
    finally:
        stop.set()
        dripping.join()
    ann.chat.close()
    ben.chat.close()
