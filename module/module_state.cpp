// The module's state, and what the module's interpreter does for it. An interpreter keeps weak
// references to the modules it imported in its own dictionary: native callers then reach the
// state of a live one without keeping it alive, and the interpreter lets them all go when it
// clears that dictionary as it closes.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/module_state.h"

#include "core/errors.h"
#include "core/py_ref.h"

namespace {

// The key of the interpreter's modules in its dictionary, and the name of their capsule.
constexpr char kModulesKey[] = "logicalline.modules";

// Returns the calling interpreter's dictionary (borrowed), or nullptr with RuntimeError set.
PyObject* InterpreterDict() {
  PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
  if (!dict) PyErr_SetString(PyExc_RuntimeError, "the interpreter keeps no dictionary");
  return dict;
}

// Returns a new reference to the object a weak reference names, or None once it is gone.
PyObject* Referent(PyObject* ref) {
#if PY_VERSION_HEX >= 0x030D0000
  PyObject* object = nullptr;
  if (PyWeakref_GetRef(ref, &object) < 0) return nullptr;
  return object ? object : Py_NewRef(Py_None);
#else
  return Py_NewRef(PyWeakref_GetObject(ref));
#endif
}

// Drops the create hook of the module that `ref`, a weak reference, names, if it still lives.
//
// A hook is host code, which reaches the host's globals, where the host keeps its lines and
// parsers. Those hold the module's types, and the types hold the module; but the collector does
// not watch a parser, nor a line that the host never annotated, and so cannot tell that the
// module, its hook and the lines form a cycle and nothing else. Dropped when the interpreter
// shuts down, the hook lets the module go, with everything it holds.
PyObject* DropHookOf(PyObject* ref, PyObject*) {
  PyRef module = PyRef::Steal(Referent(ref));
  if (!module) return nullptr;
  if (module.Get() != Py_None && StateOf(module.Get())->fLines.fShared)
    DropCreateHook(StateOf(module.Get())->fLines.fShared);
  Py_RETURN_NONE;
}

PyMethodDef kDropHookMethod = {"_DropCreateHook", DropHookOf, METH_NOARGS, nullptr};

// Lets a module go as its interpreter closes. Its exit functions have run by then, but a host
// may have cleared them, or installed a hook afterwards, from a later exit function or a
// finalizer: a hook that holds a parser or a line holds the module, where the collector cannot
// see the cycle. The hook goes, and none may come after it; what the tables hold goes too.
// Lines that the interpreter's last collections free are freed, not kept for reads that cannot
// come.
void ReleaseAtClose(ModuleState* state) {
  state->fClosed = 1;
  if (state->fLines.fShared) CloseLineState(state->fLines.fShared);
}

// Runs one more full collection, whether or not the host turned the collector off. The
// interpreter's last collection is a single pass; a parser or a line that the host's garbage
// holds is freed in that pass, too late for the module it holds, since the collector does not
// watch parsers, nor lines that nothing was stored in, and cannot see the cycle through them.
void CollectOnce() {
  const int wasEnabled = PyGC_Enable();
  PyGC_Collect();
  if (!wasEnabled) PyGC_Disable();
}

// The capsule's release, when the interpreter clears its dictionary: every module that is
// still alive is let go, and the host's garbage that holds one is collected, so that the
// interpreter's last collection finds the module garbage too. The list of weak references is
// held while the host code that a hook's release runs may change it; an exception pending
// when the release began is set aside meanwhile.
void ReleaseModules(PyObject* capsule) {
  PyObject* pending = TakePending();
  PyRef modules = PyRef::Steal(static_cast<PyObject*>(PyCapsule_GetPointer(capsule, kModulesKey)));
  bool released = false;
  for (Py_ssize_t i = 0; modules && i < PyList_GET_SIZE(modules.Get()); i++) {
    PyRef module = PyRef::Steal(Referent(PyList_GET_ITEM(modules.Get(), i)));
    if (!module) {
      PyErr_WriteUnraisable(capsule);
    } else if (module.Get() != Py_None) {
      ReleaseAtClose(StateOf(module.Get()));
      released = true;
    }
  }
  if (released) CollectOnce();
  RestorePending(pending);
}

// The list of weak references to its modules that an interpreter's dictionary holds
// (borrowed), or nullptr, with no exception set, when none was made there.
PyObject* ModulesIn(PyObject* dict) {
  PyObject* capsule = PyDict_GetItemString(dict, kModulesKey);  // borrowed
  return capsule ? static_cast<PyObject*>(PyCapsule_GetPointer(capsule, kModulesKey)) : nullptr;
}

// Returns the calling interpreter's list of weak references to its modules (borrowed), made on
// first use, or nullptr with an exception set.
PyObject* InterpreterModules() {
  PyObject* dict = InterpreterDict();
  if (!dict) return nullptr;
  if (PyObject* modules = ModulesIn(dict)) return modules;
  PyRef modules = PyRef::Steal(PyList_New(0));
  if (!modules) return nullptr;
  PyRef made = PyRef::Steal(PyCapsule_New(modules.Get(), kModulesKey, ReleaseModules));
  if (!made) return nullptr;
  PyObject* list = modules.Release();  // the capsule's now, released with it
  return PyDict_SetItemString(dict, kModulesKey, made.Get()) == 0 ? list : nullptr;
}

}  // namespace

int DropCreateHookAtExit(PyObject* module) {
  PyRef ref = PyRef::Steal(PyWeakref_NewRef(module, nullptr));
  if (!ref) return -1;
  PyRef drop = PyRef::Steal(PyCFunction_New(&kDropHookMethod, ref.Get()));
  if (!drop) return -1;
  PyRef atexit = PyRef::Steal(PyImport_ImportModule("atexit"));
  if (!atexit) return -1;
  return PyRef::Steal(PyObject_CallMethod(atexit.Get(), "register", "O", drop.Get())) ? 0 : -1;
}

int RegisterModule(PyObject* module) {
  PyObject* modules = InterpreterModules();
  if (!modules) return -1;
  // Each import adds one; the references of modules that are gone are dropped on the way.
  for (Py_ssize_t i = PyList_GET_SIZE(modules) - 1; i >= 0; i--) {
    PyRef referent = PyRef::Steal(Referent(PyList_GET_ITEM(modules, i)));
    if (!referent) return -1;
    if (referent.Get() == Py_None && PySequence_DelItem(modules, i) != 0) return -1;
  }
  PyRef ref = PyRef::Steal(PyWeakref_NewRef(module, nullptr));
  return ref ? PyList_Append(modules, ref.Get()) : -1;
}

PyObject* CurrentModule() {
  PyObject* dict = InterpreterDict();
  if (!dict) return nullptr;
  PyObject* modules = ModulesIn(dict);
  for (Py_ssize_t i = modules ? PyList_GET_SIZE(modules) - 1 : -1; i >= 0; i--) {
    PyObject* module = Referent(PyList_GET_ITEM(modules, i));
    if (module != Py_None) return module;  // or nullptr, with the exception
    Py_DECREF(module);
  }
  PyErr_SetString(PyExc_RuntimeError, "logicalline is not imported in this interpreter");
  return nullptr;
}

int VisitState(ModuleState* state, visitproc visit, void* arg) {
  Py_VISIT(state->fParserType);
  Py_VISIT(state->fDocumentType);
  Py_VISIT(state->fLineTablesType);
  return state->fLines.fShared ? VisitLineState(state->fLines.fShared, visit, arg) : 0;
}

// The lines' state first, which releases the create hook before anything else.
void ClearState(ModuleState* state) {
  if (state->fLines.fShared) ClearLineState(state->fLines.fShared);
  Py_CLEAR(state->fParserType);
  Py_CLEAR(state->fDocumentType);
  Py_CLEAR(state->fLineTablesType);
}

void FreeState(ModuleState* state) {
  ClearState(state);
  if (state->fLines.fShared) FreeLineState(state->fLines.fShared);
  state->fLines.fShared = nullptr;
}
