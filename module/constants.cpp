// The line type constants, the other constants that the module publishes, and its version.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/constants.h"

#include "core/py_ref.h"
#include "core/token_ids.h"
#include "lines/token_kind.h"
#include "module/parser.h"

namespace {

struct AttribKind {
  const char* fKindName;
  const char* fInfoName;  // null: no info tuple is published for this kind
  const char* fText;
};

constexpr AttribKind kAttribKinds[] = {
    {"kClassAttribKind", "kClassAttribInfo", "class def"},
    {"kFunctionAttribKind", "kFunctionAttribInfo", "function def"},
    {"kGenericAttribKind", "kGenericAttribInfo", "generic attribute"},
    {"kImportedAttribKind", nullptr, "imported attribute"},
};

int AddLineTypes(PyObject* dict, ModuleState* state) {
  for (int i = 0; i < kLineTypeCount; i++) {
    PyObject* constant = PyBytes_FromString(kLineTypeRows[i].fDescription);
    if (!constant) return -1;
    state->fLines.fShared->fLineTypes[i] = constant;  // fType hands out this very object
    if (PyDict_SetItemString(dict, kLineTypeRows[i].fName, constant) != 0) return -1;
  }
  return 0;
}

// Kinds first, then the info tuples, each holding the very kind object.
int AddAttribKinds(PyObject* dict) {
  PyObject* kinds[4] = {};
  for (int i = 0; i < 4; i++) {
    PyRef kind = PyRef::Steal(PyUnicode_FromString(kAttribKinds[i].fText));
    if (!kind || PyDict_SetItemString(dict, kAttribKinds[i].fKindName, kind.Get()) != 0) return -1;
    kinds[i] = kind.Get();  // the dictionary keeps it alive
  }
  for (int i = 0; i < 4; i++) {
    if (!kAttribKinds[i].fInfoName) continue;
    PyRef info = PyRef::Steal(PyTuple_Pack(2, kinds[i], Py_None));
    if (!info || PyDict_SetItemString(dict, kAttribKinds[i].fInfoName, info.Get()) != 0) return -1;
  }
  return 0;
}

int AddTokenKinds(PyObject* dict) {
  for (int kind = 0; kind < kTokenKindCount; kind++) {
    PyRef value = PyRef::Steal(PyLong_FromLong(kind));
    if (!value || PyDict_SetItemString(dict, kTokenKindNames[kind], value.Get()) != 0) return -1;
  }
  return 0;
}

}  // namespace

int AddModuleConstants(PyObject* module, ModuleState* state) {
  PyObject* dict = PyModule_GetDict(module);  // borrowed; a module always has one
  if (AddLineTypes(dict, state) != 0 || AddAttribKinds(dict) != 0 || AddTokenKinds(dict) != 0)
    return -1;
  // The types under the names that type annotations use, and the line type under its older
  // name too. No type makes instances: lines come from reads, parsers from
  // CreateLogicalLineParser, documents from a parser's OpenDocument, tables from GetLineTables.
  PyObject* lineType = reinterpret_cast<PyObject*>(state->fLines.fShared->fLineType);
  PyObject* parserType = reinterpret_cast<PyObject*>(state->fParserType);
  PyObject* documentType = reinterpret_cast<PyObject*>(state->fDocumentType);
  PyObject* tablesType = reinterpret_cast<PyObject*>(state->fLineTablesType);
  if (PyDict_SetItemString(dict, "LogicalLineType", lineType) != 0 ||
      PyDict_SetItemString(dict, "LogicalLine", lineType) != 0 ||
      PyDict_SetItemString(dict, "LogicalLineParser", parserType) != 0 ||
      PyDict_SetItemString(dict, "LogicalLineDocument", documentType) != 0 ||
      PyDict_SetItemString(dict, "LineTables", tablesType) != 0)
    return -1;
  PyRef comment = PyRef::Steal(PyLong_FromLong(COMMENT_TOKEN));
  if (!comment || PyDict_SetItemString(dict, "COMMENT_TOKEN", comment.Get()) != 0) return -1;
  PyRef newest = PyRef::Steal(NewestFeatureVersion());
  if (!newest || PyDict_SetItemString(dict, "kNewestFeatureVersion", newest.Get()) != 0) return -1;
  // The build compiles in the version that the package metadata also carries.
  PyRef version = PyRef::Steal(PyUnicode_FromString(LOGICALLINE_VERSION));
  if (!version) return -1;
  return PyDict_SetItemString(dict, "__version__", version.Get());
}
