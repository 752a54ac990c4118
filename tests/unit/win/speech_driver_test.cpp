// The speech driver on an engine that records its calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "dialog_driver.h"
#include "media/speech_control.h"
#include "media/speech_driver.h"
#include "media/speech_res.h"
#include "speech_fake_engine.h"

using namespace speech_test;

namespace {

using SpeechDriver = SpeechWorld;

// Opening must be the first engine call, ahead of pitch and speed. The engine is given a hidden
// window, owned by the main one, and the message to post there when a phrase ends.
TEST_F(SpeechDriver, OpensWithTheDefaultsAndAsksForTheEndOfEachPhrase)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("EM32_1K8", fake->openedFont);
    EXPECT_EQ("OpenSpeech 8 EM32_1K8", fake->calls.front());
    EXPECT_EQ(5, fake->pitch);
    EXPECT_EQ(6, fake->speed);
    EXPECT_EQ(c->handler, fake->notify);
    EXPECT_EQ((UINT)(WM_USER + 10), fake->message);
    EXPECT_FALSE(IsWindowVisible(c->handler));
    EXPECT_EQ(owner, GetWindow(c->handler, GW_OWNER));
    EXPECT_EQ(1, c->queueOpen);
    EXPECT_EQ(0, c->speaking);
}

// The values are stored as text before Open and replace the defaults EM32_1K8, 5 and 6.
TEST_F(SpeechDriver, OpensWithTheStoredFontPitchAndSpeed)
{
    WriteKey("T2S_FONT32", "EF32_1K8");
    WriteKey("T2S_PITCH", "11");
    WriteKey("T2S_SPEED", "2");
    ASSERT_NE(nullptr, Open());
    EXPECT_EQ("EF32_1K8", fake->openedFont);
    EXPECT_EQ(11, fake->pitch);
    EXPECT_EQ(2, fake->speed);
}

// Three openings in a row. The first fails outright and leaves nothing to close; the second opens
// but reports an error status, so it must be closed again, which accounts for the single
// CloseSpeech.
TEST_F(SpeechDriver, AnEngineThatFailsToOpenLeavesSpeechUnavailable)
{
    fake->openFails = true;
    EXPECT_EQ(nullptr, Open());
    fake->openFails = false;
    fake->statusAfterOpen = -150; // in error straight away
    EXPECT_EQ(nullptr, Open());
    EXPECT_EQ(1, Count("CloseSpeech"));
    // Another test uses -100 as an error, so the error range begins between -99 and -100.
    fake->statusAfterOpen = -99; // outside the error range: usable
    EXPECT_NE(nullptr, Open());
}

// Letters become lower case and a separator is added at the end: a space after words, a comma
// after "42". Some texts are shaped further: "brb lol" gets a comma between its words, and "you?"
// loses its question mark while "why?" keeps it.
TEST_F(SpeechDriver, TextsReachTheEngineCleanedAndShaped)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    const char *texts[][2] = {{"Hello World", "hello world "}, {"brb lol", "brb,lol "}, {"you?", "you  "},
                              {"42", "42,"},                   {"why?", "why? "}};
    for (auto &t : texts) {
        EXPECT_EQ(1, SpeakText(c, t[0]));
        ASSERT_EQ(1, c->speaking);
        // Ending each phrase leaves the driver idle, so the next text goes straight to the engine
        // instead of the queue.
        EndPhrase();
        EXPECT_EQ(0, c->speaking);
    }
    ASSERT_EQ(5u, fake->spoken.size());
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(texts[i][1], fake->spoken[i]);
    EXPECT_EQ(0, fake->livePhonetics);
}

// Empty text and text made up of control characters succeed without starting a phrase. Had
// speaking been set, no end would arrive to clear it and "now" would wait in the queue.
TEST_F(SpeechDriver, NothingToSayLeavesTheDriverIdle)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(1, SpeakText(c, ""));
    EXPECT_EQ(1, SpeakText(c, "\r\n\x1b\t"));
    EXPECT_EQ(0, c->speaking);
    EXPECT_EQ(0, Count("SpeakPhonetics"));
    EXPECT_EQ(1, SpeakText(c, "now"));
    EXPECT_EQ(1, c->speaking);
}

// "one" plays while the other two wait. Each end starts the next text, and the third end finds the
// queue empty and clears speaking.
TEST_F(SpeechDriver, WaitingTextsAreSpokenInArrivalOrder)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    for (const char *t : {"one", "two", "three"})
        EXPECT_EQ(1, SpeakText(c, t));
    ASSERT_EQ(1u, fake->spoken.size());
    EndPhrase();
    EndPhrase();
    EndPhrase();
    EXPECT_EQ((std::vector<std::string>{"one ", "two ", "three "}), fake->spoken);
    EXPECT_EQ(0, c->speaking);
    EXPECT_EQ(nullptr, c->queue[0]);
}

// "playing" is with the engine and old 0 to old 5 fill the queue without an abort. "newest"
// discards those six and aborts the phrase, but is spoken only when the engine reports the aborted
// phrase's end.
TEST_F(SpeechDriver, ASeventhWaitingTextDropsTheBacklogAndIsSpokenNext)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    SpeakText(c, "playing");
    for (int i = 0; i < 6; i++)
        SpeakText(c, ("old " + std::to_string(i)).c_str());
    EXPECT_EQ(0, Count("AbortPhrase"));
    SpeakText(c, "newest");
    EXPECT_EQ(1, Count("AbortPhrase"));
    EndPhrase(); // the aborted phrase's end
    EndPhrase();
    EXPECT_EQ((std::vector<std::string>{"playing ", "newest "}), fake->spoken);
    EXPECT_EQ(0, c->speaking);
}

// While a phrase plays, the sample follows the change even though the last argument is 0. The
// first end applies 12 and 3 and starts the sample, and the second lets "waiting" through.
TEST_F(SpeechDriver, NewPitchAndSpeedStopThePhraseAndTheSampleComesBeforeTheQueue)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    SpeakText(c, "first");
    SpeakText(c, "waiting");
    EXPECT_EQ(1, SetPitchAndSpeed(c, 12, 3, 0));
    EXPECT_EQ(1, Count("AbortPhrase"));
    EXPECT_EQ(5, fake->pitch); // not yet: the engine takes them between phrases
    EndPhrase();
    EXPECT_EQ(12, fake->pitch);
    EXPECT_EQ(3, fake->speed);
    EndPhrase();
    EXPECT_EQ((std::vector<std::string>{"first ", "mirvak robot voice ", "waiting "}), fake->spoken);

    // Idle: applied at once, the sample only when asked for.
    EndPhrase();
    EXPECT_EQ(1, SetPitchAndSpeed(c, 1, 2, 0));
    EXPECT_EQ(0, c->speaking);
    EXPECT_EQ(1, SetPitchAndSpeed(c, 4, 4, 1));
    EXPECT_EQ("mirvak robot voice ", fake->spoken.back());
}

// The failing call returns 0 and resets the status to 0. Without that reset the next text would
// meet the same error again.
TEST_F(SpeechDriver, AnEngineErrorSpeaksNothingAndClearsTheEnginesStatus)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    fake->head.status = -100;
    EXPECT_EQ(0, SpeakText(c, "lost"));
    EXPECT_EQ(0, fake->head.status);
    EXPECT_EQ(0, c->speaking);
    EXPECT_EQ(1, SpeakText(c, "back"));
    EXPECT_EQ(1, c->speaking);

    // A refused phrase gives its phonetics back.
    EndPhrase();
    // Here the engine refuses the phrase after its phonetics were made. They must be freed and the
    // pointer cleared, since no end of phrase will come to do it.
    fake->speakResult = -1;
    EXPECT_EQ(0, SpeakText(c, "refused"));
    EXPECT_EQ(0, c->speaking);
    EXPECT_EQ(nullptr, c->phonetics);
    EXPECT_EQ(0, fake->livePhonetics);
}

// The phonetics of a finished phrase are freed before the next text starts. When the free fails,
// "second" stays queued, and the next end tries again.
TEST_F(SpeechDriver, AFailingFreeLeavesTheQueueWaitingForTheNextEnd)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    SpeakText(c, "first");
    SpeakText(c, "second");
    fake->freeResult = -1;
    EndPhrase();
    EXPECT_EQ(1u, fake->spoken.size());
    EXPECT_NE(nullptr, c->queue[0]);
    fake->freeResult = 0;
    EndPhrase();
    EXPECT_EQ("second ", fake->spoken.back());
}

TEST_F(SpeechDriver, AnEndAfterTheCloseFindsNothingToDo)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    SpeakText(c, "going");
    SpeakText(c, "waiting");
    // The handle is copied first so that the record is not read after the close.
    HWND handler = c->handler;
    CloseTextToSpeech(c);
    // SpeechPhraseDone takes no argument and so cannot be told which record has gone. With this
    // pointer null, a late end must leave "waiting" unspoken.
    SpeechContext = nullptr;
    EXPECT_EQ(1, Count("AbortPhrase"));
    EXPECT_EQ(1, Count("CloseSpeech"));
    EXPECT_EQ(0, fake->livePhonetics);
    EXPECT_FALSE(IsWindow(handler));
    // A message still on its way from the engine's thread.
    SpeechPhraseDone();
    EXPECT_EQ(1u, fake->spoken.size());
}

// A null record leads to a message box instead of the dialog. One step reads the caption and text
// and then presses OK, because the box is gone once the call returns.
TEST_F(SpeechDriver, WithoutAnEngineTheMenuCommandShowsTheErrorBox)
{
    std::string text, caption;
    DialogDriver driver({[&](HWND box) {
        char title[64];
        GetWindowTextA(box, title, sizeof(title));
        caption = title;
        text = DialogDriver::BoxText(box);
        DialogDriver::Press(box, IDOK);
        return true;
    }});
    ConfigureTextToSpeech(nullptr);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ("T2S Error", caption);
    EXPECT_EQ("Text-To-Speech has encountered an error.  You need to reboot or re-install Mirvak.", text);
}

TEST_F(SpeechDriver, ChangingTheFontKeepsItsKeyName)
{
    SpeechRecord *c = Open();
    ASSERT_NE(nullptr, c);
    ChangeVoiceFont(c, "EF32_1K8");
    EXPECT_STREQ("EF32_1K8", c->font);
    EXPECT_EQ("ChangeSpeech 8 EF32_1K8", fake->calls.back());
    // Of 100 characters the record keeps the first 63, followed by the terminating null.
    std::string longName(100, 'k');
    ChangeVoiceFont(c, longName.c_str());
    EXPECT_EQ(std::string(63, 'k'), c->font);
}

} // namespace
