// Holding the collector off while the module changes a list that no host code may see half
// changed.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// An update must find the list as it left it at every step, so no host code may run inside it,
// and it calls none. Before 3.12, though, an allocation can itself start a collection, which may
// run a host's finalizer that changes the list: there the collector is held off for the update,
// and turned back on after it only if it was on. The lines the update drops are released after
// that: their release may run a host's finalizer, which then finds the collector as the host
// left it, and may change it. From 3.12 on, an allocation only schedules a collection, which
// runs when Python code next runs or signals are checked, and the update does neither; the
// collector of the interpreter is then left alone.
struct CollectorPause {
#if PY_VERSION_HEX < 0x030C0000
  const int fWasEnabled = PyGC_Disable();
  ~CollectorPause() {
    if (fWasEnabled) PyGC_Enable();
  }
#endif
};
