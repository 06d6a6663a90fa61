// A statically linked Qt loads no plug-ins at run time: the Windows
// platform integration and the native style are linked in and registered
// here.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
