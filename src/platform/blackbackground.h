#ifndef BLACKBACKGROUND_H
#define BLACKBACKGROUND_H

#include <QWidget>

// Has the window system fill a native window of ours with black wherever it
// shows, from the moment it is mapped, before the program paints anything.
// One file per window system. False where it cannot: the program then
// paints the black itself.
bool setBlackBackground(WId window);

#endif // BLACKBACKGROUND_H
