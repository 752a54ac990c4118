"""Voice calls of a real copy: with scripted peers that speak the in-band
call records and the voice datagrams from their wire formats, and between
two real copies whose sound devices write their playback into files and
record from a fed tone (audio.py)."""

import socket
import struct
import time

import lowrate
from audio import dominant_frequency, enable_audio, rms, samples16, tone, tone_sdr
import harness
from harness import HarnessError, wait_until
from peers import build_port, recv_exact
from voice_peers import (FLAG_GSM, FLAG_LAST, FLAG_LOWRES, NACK_BUSY, NACK_CANNOT_START, NACK_REFUSED,
                         PACKET_SIZE, VoicePeer, build_packet, chat_with, inband_nack, inband_port,
                         parse_packet, record_id, tone_samples, vend_record, vhak_record, voic_record,
                         vudp_record, vxhd_record)

REQUEST_YES, REQUEST_NO, OK = 422, 423, 1
SPEED_SHOW = 481
VOICE_CHAT = 63
VOICE_SETTINGS = 39
CONFIG_HIGH, CONFIG_LOW, CONFIG_FULL = 431, 433, 434
PANEL_CLASS = "MVVoice"
WM_CLOSE = 0x0010
WM_TIMER = 0x0113
WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0201, 0x0202
QUIET = {"Mirvak": {"VOICE_SPEED_MSG": "2"}}
# Low-rate frames in one datagram: 429 // (frame bits / 8 + 1).
LOWRES_FRAMES = 429 // (lowrate.MODE_BITS[lowrate.MODE] // 8 + 1)


def answer_chat(host):
    host.answer_chat_request()


def answer_voice(host, radio):
    dialog = host.find_window("#32770", "Voice Request", timeout=20)
    assert dialog, "no Voice Request dialog"
    if radio is not None:
        host.click(dialog, radio)
    host.command(dialog, OK)
    return dialog


def status_text(host):
    main = host.main_window()
    bar = next(w for w in host.children(main.hwnd) if w.cls == "MirvakStatus" and w.id == 150)
    return host.text(bar.hwnd)


def wait_status(host, expected, timeout=15.0):
    def shown():
        try:
            return status_text(host) == expected
        except HarnessError:
            # A copy closing its sound devices on a loaded machine may keep
            # the probe waiting past its 2 s: the deadline decides.
            return False
    assert wait_until(shown, timeout), f"status {status_text(host)!r}, expected {expected!r}"


def panel(host, timeout=0.0):
    return host.find_window(PANEL_CLASS, timeout=timeout)


def click(host, hwnd, x, y):
    """A click on a point of a window's client area."""
    host.post(hwnd, WM_LBUTTONDOWN, 1, y << 16 | x)
    host.post(hwnd, WM_LBUTTONUP, 0, y << 16 | x)


def audio_copy(program, name, *args, settings=None):
    """A copy of the program with a sound device.  The alert of a request
    is a file that does not exist, so it plays nothing: played, it shares
    the call's device, and how it meets the call's first spurt there (still
    playing, or the playback file started afresh under a taken offset)
    would depend on the machine's speed."""
    settings = {sec: dict(keys) for sec, keys in (settings or QUIET).items()}
    settings.setdefault("Mirvak", {}).setdefault("ALERTWAV", "NO_ALERT.WAV")
    host = program(name, start=False, settings=settings)
    audio = enable_audio(host)
    host.start(*args)
    return host, audio


def scripted_call(program, net, settings=None, call_id=0x11223344, config=3):
    """A scripted peer calls a real copy and the user accepts: returns the
    host, its audio, the peer and the copy's answer records."""
    alice, audio = audio_copy(program, "alice", settings=settings)
    alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    seen = len(peer.chat.reader.records)
    peer.send(vudp_record(call_id, config))
    answer_voice(alice, REQUEST_YES)
    port = peer.wait_record("PORT", after=seen)
    return alice, audio, peer, port


def vend_id(record):
    return struct.unpack(">I", record.data[8:12])[0]


def decode_lowres_packets(packets):
    """The low-rate datagrams' samples, through one decoder as a peer
    keeps it for a call."""
    decoder = lowrate.Decoder()
    samples = []
    try:
        for data, _ in packets:
            flags, _, payload = parse_packet(data)
            if flags & FLAG_LOWRES:
                samples += decoder.decode(payload)
    finally:
        decoder.close()
    return samples


def test_scripted_caller_is_answered_and_both_codecs_carry_a_tone(program, net, screenshot):
    alice, audio, peer, port = scripted_call(program, net)
    assert record_id(port) == 0x11223344
    assert struct.unpack_from("<H", port.data, 8)[0] == 1  # the answerer's own setting: low resolution
    # A peer of this version gets the codec header right behind the PORT.
    vxhd = peer.wait_record("VXHD")
    (n,) = struct.unpack_from("<H", vxhd.data, 8)
    assert vxhd.length == n + 10 and n == struct.unpack_from("<H", vxhd.data, 14)[0]
    assert wait_until(lambda: panel(alice), 10), "no voice panel"

    # Full duplex records at once: before our VHAK the tone goes out as GSM.
    audio.feed_capture(tone(440, 2.5))
    packets = peer.datagrams(8, timeout=20, source=alice.addr)
    assert len(packets) == 8, f"{len(packets)} datagrams"
    sequences = []
    for data, addr in packets:
        assert addr == (alice.addr, 13223)
        flags, sequence, payload = parse_packet(data)
        assert flags == FLAG_GSM and len(payload) == 13 * 33, (flags, len(payload))
        sequences.append(sequence)
    assert sequences == list(range(sequences[0], sequences[0] + 8))

    # Our header: the copy opens its decoder and acknowledges; our low-rate
    # frames of a 1000 Hz tone are then heard at its speaker.  The header of
    # the earlier codec, sent first, is refused: the two good ones sent
    # after it are answered, and it is not.
    seen = len(peer.chat.reader.records)
    for blob in (lowrate.EARLIER_BLOB, lowrate.blob(), lowrate.blob()):
        peer.send(vxhd_record(blob))
    peer.chat.wait_for(lambda r: len([x for x in r.records[seen:] if x.word == "VHAK"]) >= 2, 15)
    assert len([x for x in peer.chat.reader.records[seen:] if x.word == "VHAK"]) == 2
    spurt = 3 * LOWRES_FRAMES * 160
    coded = lowrate.encode(tone_samples(1000, spurt / 8000))
    packet_bytes = LOWRES_FRAMES * lowrate.frame_bytes()
    start = audio.playback_length()
    for i in range(3):
        chunk = coded[i * packet_bytes:(i + 1) * packet_bytes]
        peer.send_datagram(alice, build_packet(FLAG_LOWRES | (FLAG_LAST if i == 2 else 0), i, chunk))
    heard = audio.wait_voiced(start, spurt - 400, 15)
    assert len(heard) >= spurt - 400, len(heard)
    assert rms(heard) > 3000, rms(heard)
    assert dominant_frequency(heard[400:], [440, 700, 1000, 1500]) == 1000
    assert tone_sdr(heard[800:-400], 1000) > 12

    # Our VHAK: the copy's next speech goes out in low-rate frames, whose
    # tone we decode ourselves.
    peer.send(vhak_record())
    peer.drain()
    audio.feed_capture(tone(440, 3.0))
    lowres = [p for p in peer.datagrams(20, timeout=20, source=alice.addr)
              if parse_packet(p[0])[0] & FLAG_LOWRES]
    assert lowres, "no low-rate datagrams"
    for data, _ in lowres:
        _, _, payload = parse_packet(data)
        assert len(payload) % lowrate.frame_bytes() == 0 and len(payload) <= LOWRES_FRAMES * lowrate.frame_bytes()
    decoded = decode_lowres_packets(lowres)
    assert rms(decoded) > 3000
    assert dominant_frequency(decoded, [300, 440, 700, 1000]) == 440
    screenshot("voice-panel")

    # The GSM datagrams the copy sent us, sent back, play as the tone.
    start = audio.playback_length()
    for i, (data, _) in enumerate(packets[2:6]):
        flags, _, payload = parse_packet(data)
        peer.send_datagram(alice, build_packet(FLAG_GSM | (FLAG_LAST if i == 3 else 0), 100 + i, payload))
    heard = audio.wait_voiced(start, 4 * 13 * 160 - 400, 15)
    assert len(heard) >= 4 * 13 * 160 - 400, len(heard)
    assert rms(heard) > 2000
    assert dominant_frequency(heard, [300, 440, 700, 1000]) == 440

    # The replay button plays the kept speech again, oldest first: the
    # 1000 Hz spurt, then the 440 Hz one.
    start = audio.playback_length()
    click(alice, panel(alice), 20, 150)
    again = audio.wait_voiced(start, spurt + 4 * 13 * 160 - 800, 15)
    assert len(again) >= spurt + 4 * 13 * 160 - 800, len(again)
    assert dominant_frequency(again[:3000], [300, 440, 700, 1000]) == 1000
    assert dominant_frequency(again[-3000:], [300, 440, 700, 1000]) == 440

    # The peer ends the call.
    peer.send(vend_record(0x11223344))
    wait_status(alice, f"Remote host {net.TESTER_ADDR} closed voice data connection.")
    assert wait_until(lambda: not panel(alice), 10)
    peer.close()


def noisy_gsm_payload(frames=13):
    """GSM frames that decode to loud noise: the magic nibble, then bytes."""
    return b"".join(bytes([0xD0 | (i & 0x0F)]) + bytes((j * 73 + i * 29) & 0xFF for j in range(32))
                    for i in range(frames))


def test_refusals_busy_requests_and_the_old_request(program, net):
    alice, _ = audio_copy(program, "alice", settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_REQUEST": "2"}})
    alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        # Refuse-all mode answers at once, without a dialog.
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x01010101))
        nack = peer.wait_record("NACK", after=seen)
        assert (record_id(nack), struct.unpack_from("<I", nack.data, 8)[0]) == (0x01010101, NACK_REFUSED)
        assert not alice.find_window("#32770", "Voice Request")

        # Old-style requests are always refused.
        seen = len(peer.chat.reader.records)
        peer.send(voic_record(0x02020202))
        nack = peer.wait_record("NACK", after=seen)
        assert (record_id(nack), struct.unpack_from("<I", nack.data, 8)[0]) == (0x02020202, NACK_REFUSED)
    finally:
        peer.close()


def test_a_second_request_while_the_dialog_is_open_is_busy_and_no_declines(program, net, screenshot):
    alice, _ = audio_copy(program, "alice")
    alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x0A000001))
        dialog = alice.find_window("#32770", "Voice Request", timeout=20)
        assert dialog
        assert alice.dlg_text(dialog, 421) == f"carol@{net.TESTER_ADDR}"
        screenshot("voice-request-dialog")
        peer.send(vudp_record(0x0A000002))
        nack = peer.wait_record("NACK", after=seen)
        assert (record_id(nack), struct.unpack_from("<I", nack.data, 8)[0]) == (0x0A000002, NACK_BUSY)
        # OK with neither choice does nothing; No declines.
        alice.command(dialog, OK)
        assert alice.find_window("#32770", "Voice Request", timeout=1)
        answer_voice(alice, REQUEST_NO)
        nack = peer.chat.wait_for(lambda r: next((x for x in r.records if x.word == "NACK" and
                                                  record_id(x) == 0x0A000001), None), 15)
        assert struct.unpack_from("<I", nack.data, 8)[0] == NACK_REFUSED
        assert not panel(alice)
    finally:
        peer.close()


def test_hostile_datagrams_are_dropped_and_the_user_hangs_up(program, net):
    alice, audio, peer, port = scripted_call(program, net, call_id=0x55667788)
    try:
        assert wait_until(lambda: panel(alice), 10)
        # Another host's datagram, loud and well formed, is never played.
        mallory = net.add_host("mallory")
        from harness import udp_socket
        with udp_socket(mallory.ns, "0.0.0.0", 13223) as s:
            s.sendto(build_packet(FLAG_GSM | FLAG_LAST, 1, noisy_gsm_payload()), (alice.addr, 13223))
        # Datagrams of the wrong size are reported and dropped, the
        # oversized one too, and the call goes on.
        start = audio.playback_length()
        for size in (400, 1000):
            peer.send_datagram(alice, bytes(size))
            wait_status(alice, "Error! Partial voice packet received.")
            alice.probe("setitemtext", alice.main_window().hwnd, 150, "-")
        assert audio.wait_voiced(start, 100, 3, stretch=False) == []
        # The peer's own datagram plays.
        peer.send_datagram(alice, build_packet(FLAG_GSM | FLAG_LAST, 2, noisy_gsm_payload()))
        assert len(audio.wait_voiced(start, 13 * 160 - 200, 15)) >= 13 * 160 - 200

        # A second call is busy; an end with another id changes nothing.
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x0BADCAFE))
        nack = peer.wait_record("NACK", after=seen)
        assert (record_id(nack), struct.unpack_from("<I", nack.data, 8)[0]) == (0x0BADCAFE, NACK_BUSY)
        peer.send(vend_record(0x0BADCAFE))
        assert panel(alice, timeout=2)

        # Closing the panel hangs up: the peer gets VEND with the call's id.
        seen = len(peer.chat.reader.records)
        alice.post(panel(alice), WM_CLOSE)
        vend = peer.wait_record("VEND", after=seen)
        assert vend.length == 12 and vend_id(vend) == 0x55667788
        assert wait_until(lambda: not panel(alice), 10)
    finally:
        peer.close()


def test_the_copy_calls_a_scripted_peer_and_reads_each_answer(program, net):
    alice, audio = audio_copy(program, "alice", settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_CONFIG": "3",
                                                                     "VOICE_THRESHOLD": "127"}})
    main = alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        answers = [
            (inband_nack, NACK_BUSY, f"Remote host {net.TESTER_ADDR} voice transfer service busy."),
            (inband_nack, NACK_CANNOT_START, f"Remote host {net.TESTER_ADDR} unable to start voice transfer service."),
            (inband_nack, NACK_REFUSED, f"Voice connection declined by remote host {net.TESTER_ADDR}."),
            (inband_port, 1, f"Voice connection accepted by carol@{net.TESTER_ADDR}."),
        ]
        ids = []
        for build, value, text in answers:
            seen = len(peer.chat.reader.records)
            alice.command(main.hwnd, VOICE_CHAT)
            vudp = peer.wait_record("VUDP", after=seen)
            assert vudp.length == 14 and struct.unpack_from("<H", vudp.data, 12)[0] == 3
            call_id = struct.unpack(">I", vudp.data[8:12])[0]
            ids.append(call_id)
            wait_status(alice, "Voice connection requested. Waiting for response.")
            # An answer with another id is not this call's.
            peer.send(build(call_id ^ 0xFFFF, value))
            peer.send(build(call_id, value))
            wait_status(alice, text)
        assert len(set(ids)) == len(ids)
        assert wait_until(lambda: panel(alice), 10), "no panel after the PORT"
        # This side's codec header follows the accepted call.
        vxhd = peer.wait_record("VXHD")
        assert struct.unpack_from("<H", vxhd.data, 8)[0] + 10 == vxhd.length

        # Below the top threshold a tone is silence: nothing is sent.  The
        # talk button then mutes, which ends the spurt with an empty packet.
        audio.feed_capture(tone(440, 2.0, amplitude=20000))
        assert peer.datagrams(1, timeout=3, source=alice.addr, stretch=False) == []
        click(alice, panel(alice), 20, 30)
        end = peer.datagrams(1, timeout=10, source=alice.addr)
        assert len(end) == 1
        flags, _, payload = parse_packet(end[0][0])
        assert (flags, payload) == (FLAG_LAST, b"")

        # The Voice command again hangs up.
        seen = len(peer.chat.reader.records)
        alice.command(main.hwnd, VOICE_CHAT)
        vend = peer.wait_record("VEND", after=seen)
        assert vend_id(vend) == ids[-1]
        assert wait_until(lambda: not panel(alice), 10)
    finally:
        peer.close()


def test_an_old_peer_gets_no_request(program, net):
    alice, _ = audio_copy(program, "alice")
    main = alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat, version=174))
    try:
        alice.command(main.hwnd, VOICE_CHAT)
        box = alice.msgbox(timeout=15, press=OK)
        assert box and box.text.startswith("The person you are attempting to start a voice connection with is "
                                           "running an older version of Mirvak"), box
        peer.chat.receive(1.0)
        assert not peer.records("VUDP")
        assert not panel(alice)
    finally:
        peer.close()


def steady_tone_blocks(samples, freq, others, block=400):
    """The loud blocks (block samples each) in which freq is the strongest
    of freq and others, each run of them less its first and last block: the
    steady parts of a tone in what was played.  A gap the player leaves
    between buffers (a loaded machine starves it now and then) ends a run;
    the blocks beside it, which the gap may cut into, are left out."""
    steady, run = [], []
    for i in range(0, len(samples) - block + 1, block):
        b = samples[i:i + block]
        if rms(b) > 2000 and dominant_frequency(b, [freq] + others) == freq:
            run.append(b)
            continue
        steady += run[1:-1]
        run = []
    return steady + run[1:-1]


def two_copies_with_audio(program, net):
    bob, bob_audio = audio_copy(program, "bob", settings={"Mirvak": {"VOICE_SPEED_MSG": "2",
                                                                      "WINDOW": "640 0 620 420 1"}})
    bob_address = f"bob@{bob.addr}"
    alice, alice_audio = audio_copy(program, "alice", bob_address,
                                    settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "WINDOW": "0 0 620 420 1"}})
    alice.msgbox(timeout=15, press=OK)
    dialog = alice.find_window("#32770", "Chat Connection", timeout=20)
    assert dialog, "no Chat Connection dialog"
    alice.set_item_text(dialog, 121, bob_address)
    alice.click(dialog, 123)
    alice.command(dialog, OK)
    answer_chat(bob)
    main = alice.main_window()
    assert wait_until(lambda: [w for w in alice.children(main.hwnd) if w.cls == "MirvakRemote"], 15)
    # The callee tells its version in the records behind its PORT; the call
    # is offered only once they are in.  A key typed at bob travels behind
    # them on the same stream: once alice shows it, she knows the version.
    bob_main = bob.main_window()
    bob_pane = next(w for w in bob.children(bob_main.hwnd) if w.cls == "MirvakLocal" and w.id == 100)
    bob.type_chars(bob_pane.hwnd, "v")

    def shown():
        panes = [w for w in alice.children(main.hwnd) if w.cls == "MirvakRmtTxt"]
        return panes and alice.text(panes[0].hwnd) == "v"
    assert wait_until(shown, 15), "bob's key did not reach alice"
    return alice, alice_audio, bob, bob_audio


def test_two_copies_talk_and_the_callee_hangs_up(program, net, screenshot):
    alice, alice_audio, bob, bob_audio = two_copies_with_audio(program, net)
    alice.command(alice.main_window().hwnd, VOICE_CHAT)
    answer_voice(bob, REQUEST_YES)
    assert wait_until(lambda: panel(alice) and panel(bob), 15), "no panels"
    wait_status(alice, f"Voice connection accepted by bob@{bob.addr}.")

    start = bob_audio.playback_length()
    alice_audio.feed_capture(tone(440, 3.0))
    heard = bob_audio.wait_voiced(start, 8000, 30)
    assert len(heard) >= 8000, len(heard)
    assert rms(heard) > 2000
    assert dominant_frequency(heard, [300, 440, 700, 1000]) == 440
    screenshot("voice-two-copies")

    # The call runs on the low-rate codec, the default setting.  An 1800 Hz
    # tone (which the earlier codec turned into more distortion than tone)
    # comes through cleanly, in the codec's own samples rather than the
    # at most 256 values of GSM's companded playback.  Each block is
    # measured by itself: the player may leave a gap between buffers.
    alice_audio.feed_capture(tone(1800, 4.0))
    blocks = []

    def steady_tone():
        nonlocal blocks
        blocks = steady_tone_blocks(samples16(bob_audio.playback()[start:]), 1800, [440])
        return len(blocks) >= 20
    assert wait_until(steady_tone, 40, interval=0.5), f"{len(blocks)} blocks of the 1800 Hz tone"
    sdrs = sorted(tone_sdr(b, 1800) for b in blocks)
    assert sdrs[len(sdrs) // 2] > 12, sdrs
    assert len(set(s for b in blocks for s in b)) > 256, "only GSM playback's values"

    bob.post(panel(bob), WM_CLOSE)
    wait_status(alice, f"Remote host {bob.addr} closed voice data connection.")
    assert wait_until(lambda: not panel(alice) and not panel(bob), 10)


def test_line_speed_notice_and_configuration_dialog(program, net, screenshot):
    alice, _ = audio_copy(program, "alice", settings={"Mirvak": {}})
    main = alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        alice.command(main.hwnd, VOICE_CHAT)
        notice = alice.find_window("#32770", "Voice Communication Information", timeout=20)
        assert notice
        assert peer.wait_record("VUDP")  # the notice comes after the request went out
        alice.click(notice, SPEED_SHOW)
        alice.command(notice, OK)
        assert wait_until(lambda: alice.read_settings().get("Mirvak", {}).get("VOICE_SPEED_MSG") == "2", 10)
        alice.command(main.hwnd, VOICE_CHAT)  # hangs the waiting call up
        peer.wait_record("VEND")

        alice.command(main.hwnd, VOICE_SETTINGS)
        dialog = alice.find_window("#32770", "Voice Configuration", timeout=20)
        assert dialog
        alice.click(dialog, CONFIG_HIGH)
        alice.click(dialog, CONFIG_FULL)
        screenshot("voice-configuration")
        alice.command(dialog, OK)
        # The file is rewritten key by key: read it until both are in.
        wanted = {"VOICE_CONFIG": "3", "VOICE_DUPLEX": "1"}
        assert wait_until(lambda: all(alice.read_settings().get("Mirvak", {}).get(k) == v
                                      for k, v in wanted.items()), 10), alice.read_settings()
    finally:
        peer.close()


def test_half_duplex_records_only_while_the_talk_button_is_on(program, net):
    settings = {"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_DUPLEX": "1", "VOICE_CONFIG": "3"}}
    alice, audio, peer, port = scripted_call(program, net, settings=settings, call_id=0x0D0D0D0D)
    try:
        assert wait_until(lambda: panel(alice), 10)
        audio.feed_capture(tone(440, 6.0))
        assert peer.datagrams(1, timeout=2, source=alice.addr, stretch=False) == [], "recorded before the talk button"
        click(alice, panel(alice), 20, 30)  # talk
        talk = peer.datagrams(4, timeout=15, source=alice.addr)
        assert len(talk) == 4
        assert all(parse_packet(d)[0] == FLAG_GSM for d, _ in talk)
        click(alice, panel(alice), 20, 30)  # listen: the spurt ends
        # What was recorded before the click lands is still sent: on a loaded
        # machine the click can take seconds, so the tail is bounded by the
        # tone, not by a few packets.
        tail = peer.datagrams(200, timeout=4, source=alice.addr,
                              until=lambda d: parse_packet(d[0])[0] & FLAG_LAST)
        assert tail and parse_packet(tail[-1][0])[0] & FLAG_LAST
        peer.drain()
        assert peer.datagrams(1, timeout=2, source=alice.addr, stretch=False) == []
    finally:
        peer.close()


def test_the_chat_closing_under_the_request_dialog_ends_it(program, net):
    alice, _ = audio_copy(program, "alice")
    alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    peer.send(vudp_record(0x0E0E0E0E))
    assert alice.find_window("#32770", "Voice Request", timeout=20)
    peer.close()
    assert wait_until(lambda: not alice.find_window("#32770", "Voice Request"), 15), "dialog still up"
    assert not panel(alice)
    assert alice.main_window()  # the copy goes on answering


def copy_calls(alice, peer, main):
    """The copy calls the scripted peer: the id of its VUDP."""
    seen = len(peer.chat.reader.records)
    alice.command(main.hwnd, VOICE_CHAT)
    vudp = peer.wait_record("VUDP", after=seen)
    return struct.unpack(">I", vudp.data[8:12])[0]


def test_a_caller_that_gives_up_tells_its_peer(program, net):
    """No answer within the 45 ticks: the caller's end goes to the peer, so
    that a Yes given there later begins no call."""
    alice, _ = audio_copy(program, "alice")
    main = alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        call_id = copy_calls(alice, peer, main)
        seen = len(peer.chat.reader.records)
        alice.probe_rc("post", alice.find_window("MirvakVoice", timeout=5), WM_TIMER, 1, 0, 46)
        wait_status(alice, f"Timeout waiting for remote host {net.TESTER_ADDR} to respond to voice request.")
        vend = peer.wait_record("VEND", after=seen)
        assert vend.length == 12 and vend_id(vend) == call_id
        assert alice.find_window("MirvakVoice") is None
    finally:
        peer.close()


def test_a_request_withdrawn_while_its_dialog_is_open_begins_no_call(program, net):
    """The caller's end arrives while the user is still asked: the dialog
    ends, nothing is answered and no call begins; an end with another id
    leaves the dialog alone."""
    alice, _ = audio_copy(program, "alice")
    alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x0F0F0F0F))
        assert alice.find_window("#32770", "Voice Request", timeout=20)
        peer.send(vend_record(0x0F0F0F0E))
        peer.send(vend_record(0x0F0F0F0F))
        wait_status(alice, f"Voice connection request withdrawn by remote host {net.TESTER_ADDR}.")
        assert alice.find_window("#32770", "Voice Request") is None
        # The first end changed nothing: the dialog was still up for the
        # second, which ended it.  Nothing was answered.
        peer.chat.receive(1.0)
        assert not [x for x in peer.chat.reader.records[seen:] if x.word in ("PORT", "NACK")]
        assert not panel(alice) and alice.find_window("MirvakVoice") is None
        # The next request is asked normally.
        peer.send(vudp_record(0x0F0F0F10))
        answer_voice(alice, REQUEST_NO)
        nack = peer.wait_record("NACK", after=seen)
        assert (record_id(nack), struct.unpack_from("<I", nack.data, 8)[0]) == (0x0F0F0F10, NACK_REFUSED)
    finally:
        peer.close()


def test_a_closed_voice_port_ends_the_call(program, net):
    """The peer's datagram socket is gone (its call ended without a word):
    the copy's next datagrams meet a closed port and the call ends, so that
    nobody is left in a one-sided call."""
    alice, audio, peer, port = scripted_call(program, net, call_id=0x66778899,
                                             settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_CONFIG": "3"}})
    try:
        assert wait_until(lambda: panel(alice), 10)
        audio.feed_capture(tone(440, 1.5))
        assert peer.datagrams(1, timeout=15, source=alice.addr), "the copy sends nothing"
        peer.udp.close()
        audio.feed_capture(tone(440, 3.0))
        wait_status(alice, f"Remote host {net.TESTER_ADDR} closed voice data connection.", timeout=20)
        assert wait_until(lambda: not panel(alice), 10)
        assert alice.find_window("MirvakVoice") is None
    finally:
        peer.chat.close()


def test_the_connect_back_road_carries_whole_datagrams(program, net):
    """The peer answers the copy's call by connecting back to its command
    port: the call then runs on that stream, where datagrams arrive cut
    into any pieces and are played whole, and the copy's own go out as
    whole 472-byte units."""
    alice, audio = audio_copy(program, "alice", settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_CONFIG": "3"}})
    main = alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat))
    try:
        call_id = copy_calls(alice, peer, main)
        with net.connect(net.tester, alice.addr, harness.COMMAND_PORT, timeout=10) as stream:
            stream.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            stream.sendall(build_port(call_id))
            wait_status(alice, f"Voice connection accepted by carol@{net.TESTER_ADDR}.")

            # Two datagrams in pieces that straddle their borders.
            start = audio.playback_length()
            data = (build_packet(FLAG_GSM, 1, noisy_gsm_payload()) +
                    build_packet(FLAG_GSM | FLAG_LAST, 2, noisy_gsm_payload()))
            at = 0
            for cut in (100, 400, 700):
                stream.sendall(data[at:cut])
                at = cut
                time.sleep(0.2)
            stream.sendall(data[at:])
            assert len(audio.wait_voiced(start, 2 * 13 * 160 - 400, 15)) >= 2 * 13 * 160 - 400
            assert status_text(alice) != "Error! Partial voice packet received."

            # The copy's speech: whole units on the stream.
            audio.feed_capture(tone(440, 2.5))
            units = recv_exact(stream, 4 * PACKET_SIZE, timeout=20)
            for i in range(4):
                flags, _, payload = parse_packet(units[i * PACKET_SIZE:(i + 1) * PACKET_SIZE])
                assert flags == FLAG_GSM and len(payload) == 13 * 33, (i, flags, len(payload))
        wait_status(alice, f"Remote host {net.TESTER_ADDR} closed voice data connection.")
        assert alice.find_window("MirvakVoice") is None
    finally:
        peer.close()


def test_an_older_peer_gets_no_codec_header_and_a_bad_header_no_acknowledgement(program, net):
    """A caller of version 2323 is answered without the codec header; a
    header whose blob claims more than it holds opens no decoder and gets
    no acknowledgement, so the peer keeps being sent GSM."""
    alice, _ = audio_copy(program, "alice")
    alice.main_window()
    peer = VoicePeer(net, chat_with(net, alice, answer_chat, version=2323))
    try:
        seen = len(peer.chat.reader.records)
        peer.send(vudp_record(0x23232323))
        answer_voice(alice, REQUEST_YES)
        port = peer.wait_record("PORT", after=seen)
        assert record_id(port) == 0x23232323
        # A header that claims a longer blob than it carries.
        blob = bytearray(lowrate.blob())
        blob[4:6] = struct.pack("<H", len(blob) + 40)
        peer.send(vxhd_record(bytes(blob)))
        peer.chat.receive(2.0)
        later = [x.word for x in peer.chat.reader.records[seen:]]
        assert "VXHD" not in later and "VHAK" not in later, later
        assert panel(alice)
    finally:
        peer.close()


def test_playback_flushes_an_unended_spurt_and_keeps_the_last_fourteen_buffers(program, net):
    """A spurt whose last packet never comes is played after three ticks;
    of sixteen buffers played, the replay plays the last fourteen."""
    alice, audio, peer, port = scripted_call(program, net, call_id=0x14141414,
                                             settings={"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_CONFIG": "3",
                                                                  "VOICE_THRESHOLD": "127"}})
    buffer_samples = 26 * 160
    try:
        assert wait_until(lambda: panel(alice), 10)
        voice = alice.find_window("MirvakVoice", timeout=5)
        start = audio.playback_length()
        for i in range(2):
            peer.send_datagram(alice, build_packet(FLAG_GSM, i, noisy_gsm_payload()))
        assert len(audio.wait_voiced(start, 100, 2, stretch=False)) < 100, "played before the spurt ended"
        alice.probe_rc("post", voice, WM_TIMER, 1, 0, 3)
        assert len(audio.wait_voiced(start, buffer_samples - 400, 15)) >= buffer_samples - 400

        # Fifteen buffers more, the last packet ending the spurt.
        start = audio.playback_length()
        for i in range(30):
            peer.send_datagram(alice, build_packet(FLAG_GSM | (FLAG_LAST if i == 29 else 0), 10 + i,
                                                   noisy_gsm_payload()))
        heard = audio.wait_voiced(start, 15 * buffer_samples - 400, 20)
        assert len(heard) >= 15 * buffer_samples - 400, len(heard)

        start = audio.playback_length()
        click(alice, panel(alice), 20, 150)
        assert len(audio.wait_voiced(start, 14 * buffer_samples - 400, 20)) >= 14 * buffer_samples - 400
        # Given time for a fifteenth, the replay still holds fourteen.
        again = audio.wait_voiced(start, 15 * buffer_samples - 400, 3)
        assert 14 * buffer_samples - 400 <= len(again) <= 14 * buffer_samples + 400, len(again)
    finally:
        peer.close()


def test_talking_in_half_duplex_drops_the_kept_speech(program, net):
    """In half duplex the talk button stops listening: what was kept for
    the replay is dropped, so a replay after talking plays nothing."""
    settings = {"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_DUPLEX": "1", "VOICE_CONFIG": "3"}}
    alice, audio, peer, port = scripted_call(program, net, settings=settings, call_id=0x0D0D0D0E)
    try:
        assert wait_until(lambda: panel(alice), 10)
        start = audio.playback_length()
        for i in range(2):
            peer.send_datagram(alice, build_packet(FLAG_GSM | (FLAG_LAST if i == 1 else 0), i, noisy_gsm_payload()))
        assert len(audio.wait_voiced(start, 2 * 13 * 160 - 400, 15)) >= 2 * 13 * 160 - 400
        # The replay works before talking...
        start = audio.playback_length()
        click(alice, panel(alice), 20, 150)
        assert len(audio.wait_voiced(start, 2 * 13 * 160 - 400, 15)) >= 2 * 13 * 160 - 400
        # ...and plays nothing after it.  Talking closed the output device,
        # and a replay would open it again, which starts the playback file
        # anew: the file stays exactly as it was.
        # The copy's own speech shows when the talking began and ended.
        click(alice, panel(alice), 20, 30)  # talk
        audio.feed_capture(tone(440, 1.5))
        assert peer.datagrams(1, timeout=15, source=alice.addr), "no speech while talking"
        click(alice, panel(alice), 20, 30)  # listen
        assert wait_until(lambda: any(parse_packet(d)[0] & FLAG_LAST
                                      for d, _ in peer.datagrams(1, timeout=1, source=alice.addr)), 15)
        before = audio.playback()
        click(alice, panel(alice), 20, 150)
        assert not wait_until(lambda: audio.playback() != before, 3), "the replay played"
    finally:
        peer.close()


def test_a_low_rate_spurt_goes_out_whole_when_the_talking_stops(program, net):
    """Half duplex at low resolution: releasing the talk button sends the
    rest of the spurt at once, padded to whole codec frames, in the
    datagram that ends it; nothing is held back for the next spurt.  A
    spurt is then whole capture buffers of speech, 26 frames of 160
    samples each (a datagram carries 20)."""
    settings = {"Mirvak": {"VOICE_SPEED_MSG": "2", "VOICE_DUPLEX": "1", "VOICE_CONFIG": "1"}}
    alice, audio, peer, port = scripted_call(program, net, settings=settings, call_id=0x0D0D0D10)
    buffer_frames = 8320 // 2 // lowrate.FRAME_SAMPLES
    try:
        assert wait_until(lambda: panel(alice), 10)
        # Our acknowledgement, then a key behind it on the same stream:
        # once the key shows, the copy codes its speech at low rate.
        peer.send(vhak_record())
        peer.chat.send_text("v")
        main = alice.main_window()

        def shown():
            panes = [w for w in alice.children(main.hwnd) if w.cls == "MirvakRmtTxt"]
            return panes and alice.text(panes[0].hwnd) == "v"
        assert wait_until(shown, 15), "the key did not arrive"
        audio.feed_capture(tone(440, 12.0))
        for spurt in range(2):
            peer.drain()
            click(alice, panel(alice), 20, 30)  # talk
            first = peer.datagrams(1, timeout=15, source=alice.addr)
            assert first, f"no speech in spurt {spurt}"
            click(alice, panel(alice), 20, 30)  # listen: the spurt ends
            rest = peer.datagrams(20, timeout=6, source=alice.addr,
                                  until=lambda d: parse_packet(d[0])[0] & FLAG_LAST)
            packets = [parse_packet(d) for d, _ in first + rest]
            assert packets[-1][0] & FLAG_LAST, f"spurt {spurt} did not end"
            assert all(flags & FLAG_LOWRES for flags, _, payload in packets if payload), packets
            assert all(len(payload) % lowrate.frame_bytes() == 0 for _, _, payload in packets)
            frames = sum(len(payload) for _, _, payload in packets) // lowrate.frame_bytes()
            assert frames > 0 and frames % buffer_frames == 0, (spurt, frames)
            decoded = decode_lowres_packets([(d, a) for d, a in first + rest])
            assert len(decoded) == frames * lowrate.FRAME_SAMPLES
    finally:
        peer.close()
