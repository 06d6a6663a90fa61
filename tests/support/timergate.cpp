/*
 * Filters timer events so that one chosen timer gets through, with a lookup that finds a timer's
 * id by its interval.
 */
#include "timergate.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

int TimerGate::timerWithInterval(QObject *object, int intervalMs)
{
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(object);
    for (const QAbstractEventDispatcher::TimerInfo &timer : timers)
        if (timer.interval == intervalMs)
            return timer.timerId;
    return -1;
}

bool TimerGate::eventFilter(QObject *, QEvent *event)
{
    // False lets the event go on to its object; true, below, swallows it.
    if (event->type() != QEvent::Timer || static_cast<QTimerEvent *>(event)->timerId() == allowedTimer)
        return false;
    ++heldBack;
    return true;
}
