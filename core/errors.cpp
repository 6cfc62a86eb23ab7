// Errors raised for others.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/errors.h"

// Normalising turns whatever PyErr_Fetch handed out into an exception instance, so that the
// traceback can be attached to it and the instance alone stands for the whole error.
PyObject* TakePending() {
#if PY_VERSION_HEX >= 0x030C0000
  return PyErr_GetRaisedException();
#else
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return nullptr;
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
#endif
}

void RestorePending(PyObject* exception) {
  if (!exception) return;
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exception);
#else
  // PyErr_Restore takes over all three references, so the type gets a new one here; the traceback
  // from PyException_GetTraceback is already a new reference.
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exception))), exception,
                PyException_GetTraceback(exception));
#endif
}

void RaiseFromPending(PyObject* type, const char* message) {
  PyObject* cause = TakePending();
  PyErr_SetString(type, message);
  if (!cause) return;
  // PyErr_SetString left the new error pending, so it is taken back to attach the cause and
  // context before it is raised again.
  PyObject* raised = TakePending();
  PyException_SetCause(raised, Py_NewRef(cause));  // each steals a reference
  PyException_SetContext(raised, cause);
  RestorePending(raised);
}
