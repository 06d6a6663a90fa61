#ifndef EXTERNALLINK_H
#define EXTERNALLINK_H

class QLabel;
class QString;

// Makes the label one link to target, showing content: opened by the
// system's handler for web addresses, reachable from the keyboard, its text
// selectable with the mouse.
void setExternalLink(QLabel *label, const QString &target, const QString &content);

#endif // EXTERNALLINK_H
