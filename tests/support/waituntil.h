#ifndef WAITUNTIL_H
#define WAITUNTIL_H

#include <functional>

// Checks the condition until it holds, or until timeoutMs have passed on
// the clock however long each check takes; the event loop runs between
// checks, for pollMs at a time. True once it held. (QTRY_ counts its polls
// instead, so a slow check stretches its timeout without limit.)
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs = 50);

#endif // WAITUNTIL_H
