/*
 * Reads the letter by position alone, so "-S" and "/s" agree.
 */
#include "modeletter.h"

char modeLetter(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments.at(1).size() < 2)
        return '\0';
    return arguments.at(1).at(1).toLower().toLatin1();
}
