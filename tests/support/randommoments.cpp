/*
 * Draws from a seeded generator: calls 0, 3, 6 stay below 200, others below 1500.
 */
#include "randommoments.h"

RandomMoments::RandomMoments(quint32 seed)
    : random(seed)
{
}

int RandomMoments::next()
{
    return int(random.bounded(count++ % 3 == 0 ? 200 : 1500));
}
