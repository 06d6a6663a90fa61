#ifndef XCBREPLY_H
#define XCBREPLY_H

#include <cstdlib>
#include <memory>

// An answer of the X server, as xcb hands it over: the caller frees it.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
XcbReply<T> xcbReply(T *answer)
{
    return XcbReply<T>(answer, &std::free);
}

#endif // XCBREPLY_H
