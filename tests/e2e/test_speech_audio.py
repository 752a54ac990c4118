"""Speech that is heard: a copy with a sound device (every sample it plays
goes into a file, see audio.py) says a peer's sentences through the speech
engine, one phrase after another, as speech of a plausible length; a
seventh waiting text still stops the phrase that plays and is said next;
and the pitch and speed picked in the speech settings move the voice."""

from audio import enable_audio, samples16
from harness import wait_until
from speech_peers import (engine_events, one_phrase_at_a_time, plausible_seconds, sounds_like_speech,
                          speech_measures, spoken, spoken_texts, wait_spoken)
from test_chat_connection import chat_windows
from test_speech import HEAR_ALL, PANE_CLASS, SPEECH_SETTINGS, call

WM_LBUTTONDOWN, WM_LBUTTONUP = 0x201, 0x202
# The request's alert and the sound effects would play through the same
# device.
QUIET = {"Mirvak": {"WINDOW": "0 0 1000 500 1", "ALERTWAV": "NO_ALERT.WAV", "SOUND_PLAY": "0"}}


def speaking_copy(program, append):
    """A copy with a sound device; with append, the sound of each phrase
    (each opens the device anew) stays in a file of its own."""
    alice = program("alice", start=False, settings=QUIET)
    audio = enable_audio(alice, append=append)
    alice.start()
    return alice, alice.main_window(), audio


def hear_a_caller(alice, main, net, conn_id):
    carol = call(net, alice, conn_id, "carol")
    pane = wait_until(lambda: next((w for w in alice.children(chat_windows(alice, main)[0].hwnd)
                                    if w.cls == PANE_CLASS), None), 10)
    assert pane
    alice.command(main.hwnd, HEAR_ALL)
    return carol


def ends(host):
    return [e[0] for e in engine_events(host) if e[0] in ("DONE", "ABORTED", "NODEVICE")]


def test_a_peers_sentences_are_heard_as_speech_one_after_another(program, net):
    alice, main, audio = speaking_copy(program, append=True)
    carol = hear_a_caller(alice, main, net, 0x0401)
    sentences = ["Hello there, how are you today?", "I have been reading about the weather.",
                 "It will rain tomorrow afternoon."]
    before = len(audio.playbacks())   # the alert of the call's request, played before
    carol.send_text("\r".join(sentences) + "\r")
    texts = wait_spoken(alice, 3, timeout=30)
    assert len(texts) == 3, engine_events(alice)
    assert one_phrase_at_a_time(alice), engine_events(alice)
    assert ends(alice) == ["DONE"] * 3, engine_events(alice)
    # One sound for each phrase, in the order of the sentences.
    sounds = [speech_measures(samples16(data)) for data in audio.playbacks()[before:]]
    assert len(sounds) == 3, sounds
    for sentence, measures in zip(sentences, sounds):
        assert sounds_like_speech(measures), (sentence, measures)
        assert plausible_seconds(measures, len(sentence.split())), (sentence, measures)
        # The voice breathes with random noise: the lowest pitch of one
        # sentence moves by some 4 Hz from one saying to the next.
        assert 70 < measures.pitch_low < measures.pitch_high < 160, "the default voice is a man's"


def test_a_seventh_waiting_text_stops_the_phrase_and_is_heard_next(program, net):
    alice, main, audio = speaking_copy(program, append=True)
    carol = hear_a_caller(alice, main, net, 0x0402)
    # A line of the peer's is said as one phrase up to 150 characters.
    first = "This first sentence is a long one, and it goes on for a good while, still being said when the rest come."
    waiting = [f"Waiting sentence number {n}." for n in range(1, 7)]
    last = "The seventh waiting one is said next."
    before = len(audio.playbacks())
    carol.send_text("\r".join([first] + waiting + [last]) + "\r")
    wait_until(lambda: ends(alice) == ["ABORTED", "DONE"], 30)
    assert ends(alice) == ["ABORTED", "DONE"], engine_events(alice)
    assert [t.split()[:3] for t in spoken_texts(alice)] == [["this", "first", "sentence"], ["the", "seventh",
                                                                                           "waiting"]]
    assert one_phrase_at_a_time(alice)
    # The first phrase was cut short (it may not have made a sound yet);
    # the last one was heard whole.
    sounds = [speech_measures(samples16(data)) for data in audio.playbacks()[before:]]
    assert 1 <= len(sounds) <= 2, sounds
    assert sounds_like_speech(sounds[-1]) and plausible_seconds(sounds[-1], len(last.split())), sounds
    if len(sounds) == 2:
        assert sounds[0].seconds < 0.15 * len(first.split()), sounds


def sample_spoken_at(alice, graph, audio, x, y, count):
    """Presses the picker at (x, y) and waits for the sample phrase to be
    said; its measures."""
    alice.post(graph.hwnd, WM_LBUTTONDOWN, 1, (y << 16) | x)
    alice.post(graph.hwnd, WM_LBUTTONUP, 0, (y << 16) | x)
    assert wait_spoken(alice, count, timeout=30)[count - 1:] == ["mirvak robot voice "]
    assert ends(alice)[-1] == "DONE", engine_events(alice)
    return speech_measures(samples16(audio.playback()))


def test_the_picked_pitch_and_speed_move_the_voice_heard(program, net):
    alice, main, audio = speaking_copy(program, append=False)
    alice.command(main.hwnd, SPEECH_SETTINGS)
    dialog = alice.find_window("#32770", "Configure Text-to-Speech", timeout=15)
    assert dialog, "no speech settings dialog"
    graph = next(w for w in alice.children(dialog) if w.cls == "xyGraph")
    width, height = graph.client_rect[2] - graph.client_rect[0], graph.client_rect[3] - graph.client_rect[1]
    left, top, right, bottom = width - 240, 7, width - 7, height - 25
    # Each phrase opens the device anew, which starts the file afresh.
    high_slow = sample_spoken_at(alice, graph, audio, right, bottom, 1)
    low_fast = sample_spoken_at(alice, graph, audio, left, top, 2)
    assert [s[1:3] for s in spoken(alice)] == [(15, 0), (0, 15)]
    # Pitch 15 is twice the voice's, 0 is 0.71 of it; speed 0 is 0.59 of
    # its rate, 15 2.18 times it.
    def middle(m):
        return (m.pitch_low + m.pitch_high) / 2
    assert middle(high_slow) > 2.2 * middle(low_fast), (high_slow, low_fast)
    assert high_slow.seconds > 2.5 * low_fast.seconds, (high_slow, low_fast)
