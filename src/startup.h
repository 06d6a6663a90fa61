#ifndef STARTUP_H
#define STARTUP_H

// What the program does before it has an application object.

// Answers "--help" (usage on standard output) and "--version", the
// conventional options of a Linux program. Screen-saver hosts never pass
// them: their switches carry the mode letter second. Returns the exit code,
// or -1 when the first argument is neither.
int answerInformationRequest(int argc, char *argv[]);

// Sets what Qt is told before the application object exists: no disk
// cache of its compiled shaders (the saver writes nothing), and icons drawn
// from their larger images on a scaled display.
void setApplicationAttributes();

// Turns the platform's failure to open a display (an X server, or a Wayland
// compositor), which Qt reports in several lines before it aborts, into one
// line on standard error and exit code 1. Every other message goes on as Qt
// writes it.
void reportMissingDisplay();

#endif // STARTUP_H
