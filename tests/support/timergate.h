#ifndef TIMERGATE_H
#define TIMERGATE_H

#include <QObject>

// An event filter that holds back the timer events of the objects it is
// installed on, but for those of one timer, so that a test can tell which
// timer caused a frame; it counts the events it holds back.
class TimerGate : public QObject
{
public:
    int allowedTimer = -1;      // none: every timer event is held back
    int heldBack = 0;

    // The id of one of the object's timers that has this interval, or -1.
    static int timerWithInterval(QObject *object, int intervalMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // TIMERGATE_H
