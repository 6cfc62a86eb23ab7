// The LogicalLine attributes: all read-only, each a new reference.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>

#include "core/py_ref.h"
#include "lines/annotations.h"
#include "lines/token_kind.h"
#include "module/line_surface.h"

namespace {

// Returns a tuple of 2-tuples from pairs stored flat.
PyObject* PairTuple(const ObjectList* pairs) {
  // Item i of the result pairs stored items 2i and 2i+1; with fCount 4, items a, b, c, d become
  // ((a, b), (c, d)).
  PyRef outer = PyRef::Steal(PyTuple_New(pairs->fCount / 2));
  if (!outer) return nullptr;
  for (Py_ssize_t i = 0; i < pairs->fCount / 2; i++) {
    PyObject* pair = PyTuple_Pack(2, pairs->fItems[2 * i], pairs->fItems[2 * i + 1]);
    // Returning here frees `outer` through its PyRef, with the pairs already stored in it.
    if (!pair) return nullptr;
    // PyTuple_SET_ITEM steals the new pair, so the outer tuple becomes its only owner.
    PyTuple_SET_ITEM(outer.Get(), i, pair);
  }
  return outer.Release();
}

// Any set bit of `flag` in fFlags gives True, because PyBool_FromLong takes every nonzero value as
// true.
PyObject* FlagValue(PyObject* self, uint8_t flag) {
  return PyBool_FromLong(AsLine(self)->fFlags & flag);
}

PyObject* ObjectOrNone(PyObject* object) {
  // A null field reads as None. The caller always gets a new reference, so the Getters can return
  // the result directly.
  PyObject* result = object ? object : Py_None;
  Py_INCREF(result);
  return result;
}

// Getters, in attribute table order.

PyObject* GetType(PyObject* self, void*) {
  // The constant comes from the shared state's table, indexed by fType. When StateOfLine gives
  // nullptr, the getter gives nullptr too and builds nothing.
  const LineState* shared = StateOfLine(self);
  return shared ? LineTypeConstant(shared, AsLine(self)->fType) : nullptr;
}
PyObject* GetParsed(PyObject* self, void*) { return FlagValue(self, kParsedFlag); }
PyObject* GetTabsInIndent(PyObject* self, void*) { return FlagValue(self, kTabsInIndentFlag); }
PyObject* GetSpacesInIndent(PyObject* self, void*) { return FlagValue(self, kSpacesInIndentFlag); }
PyObject* GetIncomplete(PyObject* self, void*) { return FlagValue(self, kIncompleteFlag); }
PyObject* GetIndentLevel(PyObject* self, void*) { return PyLong_FromLong(AsLine(self)->fIndentLevel); }
PyObject* GetFirstLine(PyObject* self, void*) {
  // The first line is read through FirstLineOf and not from a field, and is returned as a long
  // long.
  return PyLong_FromLongLong(FirstLineOf(AsLine(self)));
}
PyObject* GetLineCount(PyObject* self, void*) { return PyLong_FromLong(AsLine(self)->fLineCount); }
PyObject* GetTokenCount(PyObject* self, void*) { return PyLong_FromLong(AsLine(self)->fTokenCount); }
PyObject* GetNamesDefined(PyObject* self, void*) { return NamesDefined(AsLine(self)); }
PyObject* GetTypeEquivs(PyObject* self, void*) { return PairTuple(&AsLine(self)->fTypeEquivs); }
PyObject* GetArgNames(PyObject* self, void*) { return HeldNamesTuple(AsLine(self), kArgNames); }
PyObject* GetArgTypeEquivs(PyObject* self, void*) {
  return PairTuple(&AsLine(self)->fArgTypeEquivs);
}
PyObject* GetBaseClassNames(PyObject* self, void*) {
  return HeldNamesTuple(AsLine(self), kBaseClassNames);
}
PyObject* GetLocalScopeName(PyObject* self, void*) {
  return ObjectOrNone(AsLine(self)->fLocalScopeName);
}
PyObject* GetTokens(PyObject* self, void*) {
  // fTokens is built on each read from the shared state, which holds the tables of token texts and
  // entries that reads share. Without that state nothing is built.
  LineState* shared = StateOfLine(self);
  return shared ? TokensOf(shared, AsLine(self)) : nullptr;
}
PyObject* GetLineText(PyObject* self, void*) {
  // fLineText is a NUL-terminated C string, or null when the line holds no text, which reads as
  // None. Decoding passes no error handler, so bytes that are not UTF-8 raise UnicodeDecodeError
  // instead of being replaced.
  const char* text = AsLine(self)->fLineText;
  if (!text) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), nullptr);
}
PyObject* GetScopeName(PyObject* self, void*) { return ObjectOrNone(AsLine(self)->fScopeName); }
PyObject* GetImportRefs(PyObject* self, void*) {
  return HeldNamesTuple(AsLine(self), kImportRefs);
}
PyObject* GetNameIndex(PyObject* self, void*) {
  return PyLong_FromLong(NameIndexOf(AsLine(self)));
}

}  // namespace

// Every entry has a getter and no setter, so Python can read each attribute but never assign it.
// Lines change only through the methods in kLineMethods. The all-null entry ends the table.
PyGetSetDef kLineAttributes[] = {
    {"fType", GetType, nullptr, nullptr, nullptr},
    {"fParsed", GetParsed, nullptr, nullptr, nullptr},
    {"fTabsInIndent", GetTabsInIndent, nullptr, nullptr, nullptr},
    {"fSpacesInIndent", GetSpacesInIndent, nullptr, nullptr, nullptr},
    {"fIncomplete", GetIncomplete, nullptr, nullptr, nullptr},
    {"fIndentLevel", GetIndentLevel, nullptr, nullptr, nullptr},
    {"fFirstLine", GetFirstLine, nullptr, nullptr, nullptr},
    {"fLineCount", GetLineCount, nullptr, nullptr, nullptr},
    {"fTokenCount", GetTokenCount, nullptr, nullptr, nullptr},
    {"fNamesDefined", GetNamesDefined, nullptr, nullptr, nullptr},
    {"fTypeEquivs", GetTypeEquivs, nullptr, nullptr, nullptr},
    {"fArgNames", GetArgNames, nullptr, nullptr, nullptr},
    {"fArgTypeEquivs", GetArgTypeEquivs, nullptr, nullptr, nullptr},
    {"fBaseClassNames", GetBaseClassNames, nullptr, nullptr, nullptr},
    {"fLocalScopeName", GetLocalScopeName, nullptr, nullptr, nullptr},
    {"fTokens", GetTokens, nullptr, nullptr, nullptr},
    {"fLineText", GetLineText, nullptr, nullptr, nullptr},
    {"fScopeName", GetScopeName, nullptr, nullptr, nullptr},
    {"fImportRefs", GetImportRefs, nullptr, nullptr, nullptr},
    {"fNameIndex", GetNameIndex, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
