#ifndef RANDOMMOMENTS_H
#define RANDOMMOMENTS_H

#include <QRandomGenerator>

// Moments for an end that may come at any time, as milliseconds after the
// saver's window appeared: every third within 200 ms, while the first frame
// is on its way; the rest within 1.5 s, while bands are drawn, frames shown,
// and in the pauses between. The same seed gives the same moments, so that a
// failure can be tried again as it was.
class RandomMoments
{
public:
    explicit RandomMoments(quint32 seed);

    int next();

private:
    QRandomGenerator random;
    int count = 0;
};

#endif // RANDOMMOMENTS_H
