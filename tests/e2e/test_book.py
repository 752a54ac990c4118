"""The address book in the running program: it lists MIRBOOK.DAT from the
book directory, adds and removes entries in the file keeping their marks,
and its Connect places the call to the chosen entry."""

import pytest

from dirservers import GLOBAL_PORT, GlobalServer
from harness import COMMAND_PORT, accept, wait_until
from peers import TalkRequest, read_request

BOOK_MENU = 33
BOOK_TITLE = "Mirvak Book"
ADDRESS, NAME, DIRECT, CONNECT, ADD, REMOVE, LIST = 151, 156, 155, 157, 152, 153, 154
CLOSE = 1
LB_GETCOUNT, LB_SETCURSEL = 0x018B, 0x0186
BOOK_DIR = "C:\\mvbook"


@pytest.fixture
def booked(program, net):
    """alice with a book of three entries, one of them the tester called
    directly; the global server on the tester takes her registration."""
    with GlobalServer(net.listen(net.tester, net.TESTER_ADDR, GLOBAL_PORT)) as srv:
        alice = program("alice", start=False, settings={
            "Mirvak": {"DIRECTORY_SERVER": net.TESTER_ADDR, "BOOK_DIR": BOOK_DIR}})
        book = alice.cpath(BOOK_DIR + "\\MIRBOOK.DAT")
        book.parent.mkdir(parents=True, exist_ok=True)
        book.write_bytes(f"zed@far.away,L\tZed\r\ncarol@{net.TESTER_ADDR},D\tCarol\nbob@b.c,L\r".encode())
        alice.start()
        srv.wait_request("REGS", timeout=30)
        yield alice, book


def open_book(host):
    host.command(host.main_window().hwnd, BOOK_MENU)
    dialog = host.find_window("#32770", BOOK_TITLE, timeout=20)
    assert dialog, "no book"
    return dialog


def list_of(host, dialog):
    return next(w for w in host.children(dialog) if w.id == LIST)


def test_connect_from_the_book_places_the_call(booked, net, screenshot):
    alice, _ = booked
    listener = net.listen(net.tester, net.TESTER_ADDR, COMMAND_PORT)
    with listener:
        dialog = open_book(alice)
        lst = list_of(alice, dialog)
        assert alice.send(lst.hwnd, LB_GETCOUNT) == 3
        screenshot("book-mirvak-book")
        # Sorted by the shown text: bob@b.c, Carol, Zed.
        alice.send(lst.hwnd, LB_SETCURSEL, 1)
        alice.command(dialog, CONNECT)
        conn = accept(listener, 30)
        assert conn, "no call arrived"
        with conn:
            word, data = read_request(conn, timeout=10)
        assert word == "TALK" and TalkRequest.parse(data).user == "carol"
        assert wait_until(lambda: not alice.find_window("#32770", BOOK_TITLE), 10), "Connect closes the book"


def test_add_and_remove_keep_marks_and_sort_the_file(booked):
    alice, book = booked
    dialog = open_book(alice)
    alice.set_item_text(dialog, ADDRESS, "amy@a.b")
    alice.set_item_text(dialog, NAME, "Amy")
    alice.click(dialog, DIRECT)
    alice.command(dialog, ADD)
    lst = list_of(alice, dialog)
    assert wait_until(lambda: alice.send(lst.hwnd, LB_GETCOUNT) == 4, 5)
    assert book.read_bytes().endswith(b"bob@b.c,L\ramy@a.b,D\tAmy\r\n")

    # Sorted: Amy, bob@b.c, Carol, Zed; remove Zed.
    alice.send(lst.hwnd, LB_SETCURSEL, 3)
    alice.command(dialog, REMOVE)
    assert wait_until(lambda: alice.send(lst.hwnd, LB_GETCOUNT) == 3, 5)
    tester = book.read_bytes().decode()
    carol = [line for line in tester.split("\r\n") if line.startswith("carol@")]
    assert tester == f"amy@a.b,D\tAmy\r\nbob@b.c,L\r\n{carol[0]}\r\n"
    assert carol[0].endswith(",D\tCarol")
    alice.command(dialog, CLOSE)
    assert wait_until(lambda: not alice.find_window("#32770", BOOK_TITLE), 10)
