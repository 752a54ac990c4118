"""Scripted transfer peers: the file and picture requests in their two wire
forms, written from the protocol's layout, and the two ends of a data
connection (the sender that streams a file after its PORT, the receiver
that answers a request and collects the bytes).

Layouts: XFER is 34 bytes (word, total length 34, id in network order,
u32 size, 14-byte NUL-terminated name, u32 kind flags 1 file / 2 picture);
FILE is 26 bytes (word, id, u32 size, 14-byte name).  Replies are the
command port's PORT and NACK.
"""

import socket
import struct
import time

from deadline import stretched
from harness import COMMAND_PORT, accept, escape
from peers import ChatPeer, ProtocolError, TalkRequest, Writer, read_reply, read_request

XFER_SIZE = 34
FILE_SIZE = 26
KIND_FILE, KIND_PICTURE = 1, 2

# NACK reasons of the transfers.
FILE_BUSY, FILE_DECLINED, FILE_CANNOT_START = 6, 7, 8
PICTURE_BUSY, PICTURE_CANNOT_START = 22, 24

FILEREQ_YES, FILEREQ_NO, OK = 144, 145, 1
# The file name box of the common file dialogs, as Wine numbers it.
FILE_DIALOG_NAMES = (1148, 1152)


def xfer_record(request_id, size, name="", flags=KIND_FILE, raw_name=None):
    w = Writer(XFER_SIZE).word(0, "XFER").u32(4, XFER_SIZE).id(8, request_id).u32(12, size)
    if raw_name is not None:
        w.put(16, raw_name[:14])
    else:
        w.text(16, 14, name)
    return w.u32(30, flags).bytes()


def file_record(request_id, size, name):
    return Writer(FILE_SIZE).word(0, "FILE").id(4, request_id).u32(8, size).text(12, 14, name).bytes()


def parse_request(data):
    """(word, id, size, name, flags) of an XFER or FILE request."""
    w = data[0:4].decode("latin-1")
    if w == "XFER":
        if len(data) < XFER_SIZE or struct.unpack_from("<I", data, 4)[0] != XFER_SIZE:
            raise ProtocolError(f"bad XFER {data!r}")
        name = data[16:30].split(b"\0", 1)[0].decode("latin-1")
        return (w, struct.unpack_from(">I", data, 8)[0], struct.unpack_from("<I", data, 12)[0], name,
                struct.unpack_from("<I", data, 30)[0])
    if w == "FILE":
        if len(data) != FILE_SIZE:
            raise ProtocolError(f"bad FILE {data!r}")
        name = data[12:26].split(b"\0", 1)[0].decode("latin-1")
        return (w, struct.unpack_from(">I", data, 4)[0], struct.unpack_from("<I", data, 8)[0], name, KIND_FILE)
    raise ProtocolError(f"not a transfer request: {data[:4]!r}")


def chat_with(net, host, conn_id, caller="carol"):
    """A scripted peer calls the program and is accepted: (ChatPeer, the
    record the program keeps of it has version 3005, direction incoming)."""
    sock = net.connect(net.tester, host.addr, COMMAND_PORT, timeout=10)
    request = TalkRequest(conn_id=conn_id, user=host.name, count=1, handle=caller.title(),
                          address=f"{caller}@{net.TESTER_ADDR}")
    sock.sendall(request.build())
    host.answer_chat_request()
    reply = read_reply(sock, timeout=15)
    assert reply.accepted, reply
    return ChatPeer(sock)


def answer_file_request(host, radio=FILEREQ_YES, timeout=20):
    """Answers the File Request dialog; returns what it showed."""
    dialog = host.find_window("#32770", "File Request", timeout=timeout)
    assert dialog, "no File Request dialog"
    shown = (host.dlg_text(dialog, 141), host.dlg_text(dialog, 142), host.dlg_text(dialog, 143))
    host.click(dialog, radio)
    host.command(dialog, OK)
    return shown


def fill_file_dialog(host, title, path, timeout=20):
    """Answers the common file dialog of that title with a path and OK."""
    dialog = host.find_window("#32770", title, timeout=timeout)
    assert dialog, f"no {title!r} dialog"
    for control in FILE_DIALOG_NAMES:
        if host.probe_rc("setitemtext", dialog, control, escape(path))[0] == 0:
            break
    else:
        raise AssertionError(f"no file name box in the {title!r} dialog")
    host.command(dialog, OK)


def send_data(sock, data, piece=3000):
    """The sender's data: raw bytes in pieces, then a graceful close."""
    for i in range(0, len(data), piece):
        sock.sendall(data[i:i + piece])
    sock.shutdown(socket.SHUT_WR)


def read_until_closed(sock, timeout=20.0, limit=1 << 24):
    """Everything the other end sends until it closes (or the deadline for
    timeout seconds, stretched, runs out)."""
    deadline = time.monotonic() + stretched(timeout)
    data = bytearray()
    while len(data) < limit:
        left = deadline - time.monotonic()
        if left <= 0:
            raise ProtocolError(f"no close after {len(data)} bytes")
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        except ConnectionResetError:
            break
        if not chunk:
            break
        data += chunk
    return bytes(data)


def take_connect_back(listener, request_id, timeout=20.0):
    """The program's connect-back on the tester's command port: its PORT
    must carry the request's id."""
    conn = accept(listener, timeout=timeout)
    assert conn, "no connect-back arrived"
    word, data = read_request(conn, timeout=10)
    assert word == "PORT", (word, data)
    assert struct.unpack_from(">I", data, 4)[0] == request_id, data
    return conn

