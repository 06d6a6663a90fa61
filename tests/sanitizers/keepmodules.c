/* Preloaded in the sanitizer run: shared libraries are never unloaded, so
 * that what the GL driver (which is loaded and unloaded at run time) leaves
 * behind is reported with the driver's name, and can be told apart from a
 * leak of ours. */
#include <stddef.h>

int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
