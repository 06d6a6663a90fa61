#ifndef FRAMECOUNTER_H
#define FRAMECOUNTER_H

#include <QString>
#include <QVector>

struct xcb_connection_t;

// Counts the frames that reach a window on an X server, as the server sees
// them: a connection of its own asks the Damage extension to tell it each
// time the window's pixels change, and notes the server's time of each.
class FrameCounter
{
public:
    FrameCounter(const QString &display, quint64 window);
    ~FrameCounter();

    FrameCounter(const FrameCounter &) = delete;
    FrameCounter &operator=(const FrameCounter &) = delete;

    bool isValid() const { return damage != 0; }
    // The server's times, in milliseconds, of the frames that reached the
    // window over the next periodMs: changes less than a few milliseconds
    // apart are one frame, put there in several requests.
    QVector<quint32> collect(int periodMs);
    // Counts the frames a second at a time until two seconds in a row bring
    // as many, within a tenth, or maxSeconds have passed.
    void waitUntilSettled(int maxSeconds);

    // The intervals between the frames, in milliseconds.
    static QVector<double> intervals(const QVector<quint32> &times);
    // The value below which this fraction of the values lie (0.5: the
    // median); 0 for none.
    static double percentile(QVector<double> values, double fraction);

private:
    xcb_connection_t *connection = nullptr;
    quint32 damage = 0;
};

#endif // FRAMECOUNTER_H
