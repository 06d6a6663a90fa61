#include "usablecores.h"

#include <QThread>

#include <algorithm>

#include <windows.h>

int UsableCores::count()
{
    DWORD_PTR process = 0, system = 0;
    // The mask covers the process's processor group: on a machine of more
    // than 64 logical processors, the cores of that group.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int cores = 0;
        for (; process != 0; process &= process - 1)
            ++cores;
        return cores;
    }
    return std::max(QThread::idealThreadCount(), 1);
}
