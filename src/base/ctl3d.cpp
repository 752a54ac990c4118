#include "base/ctl3d.h"

#include "base/helpers.h"

namespace {

typedef BOOL(WINAPI *Ctl3dFn)(HINSTANCE);

// Loaded by name only: later systems do not ship the library, and a hard
// import would stop the program from starting there.  Only the system's
// copy: where the system has none, the search must not go on to the
// current directory and the PATH.
HMODULE Ctl3dLibrary()
{
    static HMODULE lib = LoadSystemLibrary("CTL3D32.DLL");
    return lib;
}

void Ctl3dCall(const char *name, HINSTANCE instance)
{
    HMODULE lib = Ctl3dLibrary();
    if (!lib)
        return;
    Ctl3dFn fn = (Ctl3dFn)(void *)GetProcAddress(lib, name);
    if (fn)
        fn(instance);
}

} // namespace

void Ctl3dStart(HINSTANCE instance)
{
    Ctl3dCall("Ctl3dRegister", instance);
    Ctl3dCall("Ctl3dAutoSubclass", instance);
}

void Ctl3dStop(HINSTANCE instance)
{
    Ctl3dCall("Ctl3dUnregister", instance);
}
