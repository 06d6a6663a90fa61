#ifndef SCREENPRESENTATION_H
#define SCREENPRESENTATION_H

// How the full-screen frames reach the screen on the driver's path, for the
// window system we build for; one file per system.
class ScreenPresentation
{
public:
    // True: the view's own window is shown, and the driver presents its
    // frames into it (a blit and a swap). False: the frames are read back
    // and shown in a plain window (FrameWindow).
    static bool driverPresents();
};

#endif // SCREENPRESENTATION_H
