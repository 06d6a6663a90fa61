#ifndef CPUCLOCK_H
#define CPUCLOCK_H

#include <QtGlobal>

// The processor time a running process has used, in user and system mode,
// all its threads together (the GL driver's rasterizer threads included),
// as the kernel counts it in /proc.
class CpuClock
{
public:
    explicit CpuClock(qint64 pid);

    // Milliseconds of processor time used so far; -1 once the process is
    // gone.
    qint64 usedMs() const;
    // The share of one core the process uses over the next periodMs, while
    // the event loop runs: 0.5 is half a core, 2 two whole cores. -1 when
    // the process went meanwhile.
    double shareOver(int periodMs) const;

private:
    qint64 pid;
};

#endif // CPUCLOCK_H
