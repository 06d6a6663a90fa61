#ifndef X11HOST_H
#define X11HOST_H

#include <QList>
#include <QRect>
#include <QString>

typedef struct _XDisplay Display;
struct xcb_connection_t;

// A host's preview window: a plain X window made by a connection of its own,
// as another program would make it.
class X11Host
{
public:
    enum Creation {
        Now,
        Later,      // the id is reserved now, the window made by create()
    };

    // A top-level window, or a child of parent, as a settings program's
    // preview area lies inside its window.
    explicit X11Host(const QRect &geometry, const QString &display = QString::fromLocal8Bit(qgetenv("DISPLAY")),
                     Creation creation = Now, quint64 parent = 0);
    ~X11Host();

    // Makes and maps the window under the id reserved at construction.
    void create();

    bool isValid() const { return window != 0; }
    quint64 id() const { return window; }
    QString handleText() const { return QString::number(window); }

    // Geometries of the mapped child windows, relative to the host.
    QList<QRect> mappedChildren() const;
    // The same, once there is at least one, or after timeoutMs.
    QList<QRect> waitForMappedChildren(int timeoutMs = 30000) const;
    void resize(const QSize &size);
    void destroy();

    // From now on, notes the key presses, button presses and pointer moves
    // that reach the host window itself: those its children leave to it.
    void watchInput();
    // Waits for the next of them of this type (KeyPress, ButtonPress,
    // MotionNotify); false when none came within timeoutMs.
    bool waitForInput(int type, int timeoutMs = 20000);

private:
    Display *display = nullptr;
    xcb_connection_t *laterConnection = nullptr;    // the connection that makes a later window
    QRect laterGeometry;
    unsigned long window = 0;
};

#endif // X11HOST_H
