#ifndef MODELETTER_H
#define MODELETTER_H

#include <QStringList>

// The mode the host asks for: the second character of the first argument
// ("/s", "-p", "/c:1234"), lower-cased and as Latin-1. '\0' when there is
// no such character or it lies above U+00FF.
char modeLetter(const QStringList &arguments);

#endif // MODELETTER_H
