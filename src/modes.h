#ifndef MODES_H
#define MODES_H

#include <QList>
#include <QSharedPointer>
#include <QStringList>

class QScreen;
class QtMain;

// The three ways the program runs. Each creates its windows, runs the event
// loop and returns the exit code.

// One window per screen, each filling its screen, on every screen there is
// for as long as the loop runs. Without any screen at the start there is
// nothing to show and nothing that could end the loop: returns 0 at once.
int runFullScreen(QList<QSharedPointer<QtMain>> &windows, const QList<QScreen *> &screens);

// The flame inside the host's preview window named by arguments[2].
int runPreview(const QStringList &arguments);

// The settings dialog.
int runSettings();

#endif // MODES_H
