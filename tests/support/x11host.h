#ifndef X11HOST_H
#define X11HOST_H

#include <QList>
#include <QRect>
#include <QString>

typedef struct _XDisplay Display;

// A host's preview window: a plain X window made by a connection of its own,
// as another program would make it.
class X11Host
{
public:
    explicit X11Host(const QRect &geometry, const QString &display = QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ~X11Host();

    bool isValid() const { return window != 0; }
    quint64 id() const { return window; }
    QString handleText() const { return QString::number(window); }

    // Geometries of the mapped child windows, relative to the host.
    QList<QRect> mappedChildren() const;
    // The same, once there is at least one, or after timeoutMs.
    QList<QRect> waitForMappedChildren(int timeoutMs = 10000) const;
    void resize(const QSize &size);
    void destroy();

private:
    Display *display = nullptr;
    unsigned long window = 0;
};

#endif // X11HOST_H
