#include "usablecores.h"

#include <QThread>

#include <algorithm>

#include <sched.h>

int UsableCores::count()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // A machine of more cores than the set holds answers EINVAL: its count
    // is then Qt's.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return CPU_COUNT(&cores);
    return std::max(QThread::idealThreadCount(), 1);
}
