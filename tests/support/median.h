#ifndef MEDIAN_H
#define MEDIAN_H

#include <algorithm>

// The middle one of some figures (of an even count, the upper of the two in
// the middle); they must not be empty.
template <typename Figures>
auto median(Figures figures)
{
    std::sort(figures.begin(), figures.end());
    return figures.at(figures.size() / 2);
}

#endif // MEDIAN_H
