"""Two groups of real copies that become one: each group is a full mesh of
three made by calls its users placed, then one user calls a member of the
other group.  The introductions that follow make pairs of copies call each
other at the same moment; the merged group must still end as one full mesh
of six, with no box or dialog left open anywhere."""

from harness import wait_until

REMOTE_CLASS = "MirvakRemote"
CHAT_YES, OK = 133, 1
CONNECT_MENU = 21
HANG_UP = 22
BOOK_TITLE = "Mirvak Book"
BOOK_ADDRESS, BOOK_DIRECT, BOOK_CONNECT = 151, 155, 157
ROUNDS = 6


def address(host):
    return f"{host.name}@{host.addr}"


def chat_windows(host):
    main = host.main_window()
    return [w for w in host.children(main.hwnd) if w.cls == REMOTE_CLASS]


def chat_titles(host):
    return sorted(w.text for w in chat_windows(host))


def place_call(caller, callee):
    """The caller's user calls from the address book, directly (this
    network has no directory server); the callee's user says Yes."""
    caller.command(caller.main_window().hwnd, CONNECT_MENU)
    book = caller.find_window("#32770", BOOK_TITLE, timeout=20)
    assert book, "the Connect command opened no book"
    caller.set_item_text(book, BOOK_ADDRESS, address(callee))
    caller.click(book, BOOK_DIRECT)
    caller.command(book, BOOK_CONNECT)
    dialog = callee.find_window("#32770", "Mirvak Chat Request", timeout=30)
    assert dialog, f"no chat request at {callee.name}"
    callee.click(dialog, CHAT_YES)
    callee.command(dialog, OK)


def wait_mesh(*groups, timeout=60):
    """Every copy of each group connected to every other copy of its group
    and to no one else."""
    want = {h.name: sorted(address(o) for o in g if o is not h) for g in groups for h in g}
    hosts = [h for g in groups for h in g]
    if wait_until(lambda: all(chat_titles(h) == want[h.name] for h in hosts), timeout):
        return
    wrong = {}
    for h in hosts:
        have = chat_titles(h)
        if have != want[h.name]:
            wrong[h.name] = {"missing": sorted(set(want[h.name]) - set(have)),
                             "extra": sorted(set(have) - set(want[h.name]))}
    raise AssertionError(f"not one mesh per group: {wrong}")


def form_group(first, second, third):
    """first calls second, then third: its introduction makes third call
    second on its own, and first keeps one earlier peer to introduce on the
    calls it places later."""
    place_call(first, second)
    wait_mesh([first, second])
    place_call(first, third)
    wait_mesh([first, second, third])


def test_two_meshes_of_three_merge_into_one_mesh_of_six(program):
    """The group made first has the lower addresses.  When a user of one
    group calls the first copy of the other, the introductions that follow
    make copies of both groups call each other at the same moment; in the
    first round the caller's first copy introduces two peers and the
    callee's one, from then on both introduce two, so that four pairs cross.
    The groups part again after each round and meet again, the calling
    side alternating, so that the lower copy of a crossing pair is on
    either side in turn."""
    low = [program(f"low{i}") for i in range(3)]
    high = [program(f"high{i}") for i in range(3)]
    form_group(*low)
    form_group(*high)
    for round_ in range(ROUNDS):
        caller, callee = (low, high) if round_ % 2 == 0 else (high, low)
        place_call(caller[0], callee[0])
        try:
            wait_mesh(low + high)
        except AssertionError as e:
            raise AssertionError(f"round {round_}: {e}") from None
        for h in low + high:
            assert h.find_window("#32770", timeout=0.5, stretch=False) is None, f"round {round_}: a box or dialog is open at {h.name}"
        # Apart again: the low group hangs up on the high one.
        others = {address(h) for h in high}
        for h in low:
            for w in chat_windows(h):
                if w.text in others:
                    h.command(w.hwnd, HANG_UP)
        wait_mesh(low, high)
