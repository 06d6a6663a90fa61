#ifndef USABLECORES_H
#define USABLECORES_H

// How many of the machine's cores this process may run on: its affinity,
// which a container, a cpuset, taskset or Windows' start /affinity narrows.
// Qt's idealThreadCount() counts the machine's cores; a pool of threads for
// cores the process cannot use only makes its threads wait for each other.
// One file per system.
class UsableCores
{
public:
    // At least 1.
    static int count();
    // Threads a pool needs beside the thread that shares out the work and
    // takes a share itself: one for each other usable core, at least one.
    static int poolThreads() { return count() > 1 ? count() - 1 : 1; }
};

#endif // USABLECORES_H
