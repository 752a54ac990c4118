// The catalogue of the window procedures and class registration functions
// that start-up registers (shell/classes.h), one place to see every window
// class of the program by its procedure.
#pragma once

#include <windows.h>

LRESULT CALLBACK ToolbarWndProc(HWND, UINT, WPARAM, LPARAM);   // toolbar
LRESULT CALLBACK LocalWndProc(HWND, UINT, WPARAM, LPARAM);     // typing pane
LRESULT CALLBACK RemoteWndProc(HWND, UINT, WPARAM, LPARAM);    // chat window
LRESULT CALLBACK RmtTxtWndProc(HWND, UINT, WPARAM, LPARAM);    // peer text pane
LRESULT CALLBACK TransmitWndProc(HWND, UINT, WPARAM, LPARAM);  // file send
LRESULT CALLBACK ReceiveWndProc(HWND, UINT, WPARAM, LPARAM);   // file receive
LRESULT CALLBACK PicsWndProc(HWND, UINT, WPARAM, LPARAM);      // picture viewer
LRESULT CALLBACK PicsXmitWndProc(HWND, UINT, WPARAM, LPARAM);  // picture send
LRESULT CALLBACK PicsRecvWndProc(HWND, UINT, WPARAM, LPARAM);  // picture receive
LRESULT CALLBACK VoiceWndProc(HWND, UINT, WPARAM, LPARAM);     // voice call
LRESULT CALLBACK ConferenceWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ConfModWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ConfAudWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RegisterWndProc(HWND, UINT, WPARAM, LPARAM);  // global registration
LRESULT CALLBACK RegLclWndProc(HWND, UINT, WPARAM, LPARAM);    // VELD registration

BOOL RegisterSnapSoundClasses();
BOOL RegisterVoiceClasses();
BOOL RegisterFileXferClass();
BOOL RegisterConfControllerClasses();
BOOL RegisterWhiteSlateClasses();
BOOL RegisterProfileClass();
BOOL RegisterMainToolTipClass();
BOOL RegisterSpeechHandlerClass();
BOOL RegisterXyGraphClass();
