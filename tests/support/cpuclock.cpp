#include "cpuclock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTest>

#include <unistd.h>

CpuClock::CpuClock(qint64 processId)
    : pid(processId)
{
}

qint64 CpuClock::usedMs() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command's name, in parentheses, may hold spaces: the fields are
    // counted after its closing one. utime and stime are fields 14 and 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

double CpuClock::shareOver(int periodMs) const
{
    const qint64 before = usedMs();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(periodMs);
    const qint64 after = usedMs();
    if (before < 0 || after < 0)
        return -1;
    return double(after - before) / double(clock.elapsed());
}
