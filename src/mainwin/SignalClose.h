#pragma once
// SIGINT and SIGTERM (a session ending, Ctrl+C in a terminal) close the main window the
// same way as its close box, so the settings and the device list are written as usual.

class QWidget;

// Blocks the two signals in this thread and in every thread started after it; call first
// thing in main, before any thread exists.
void BlockTerminationSignals();
// Delivers the blocked signals to the event loop, where they close the window.
void CloseOnTerminationSignals(QWidget* window);
