// The LogicalLine methods: argument parsing around the line operations.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <climits>

#include "lines/copy.h"
#include "lines/annotations.h"
#include "lines/token_end.h"
#include "module/line_surface.h"
#include "module/method_cast.h"
#include "tokenizer/token_queries.h"

namespace {

// A status of 0 becomes None. Any other status becomes nullptr, passing on the exception that the
// line operation set.
PyObject* NoneOr(int status) {
  if (status != 0) return nullptr;
  Py_RETURN_NONE;
}

// The format's name after the colon is used in argument errors. The parsed object is borrowed and
// handed to `append` as it is.
PyObject* AppendOne(PyObject* self, PyObject* args, const char* format,
                    int (*append)(LogicalLine*, PyObject*)) {
  PyObject* object = nullptr;
  if (!PyArg_ParseTuple(args, format, &object)) return nullptr;
  return NoneOr(append(AsLine(self), object));
}

// This works like AppendOne for operations that take two objects, such as the key and value of a
// type equivalency.
PyObject* AppendTwo(PyObject* self, PyObject* args, const char* format,
                    int (*append)(LogicalLine*, PyObject*, PyObject*)) {
  PyObject* a = nullptr;
  PyObject* b = nullptr;
  if (!PyArg_ParseTuple(args, format, &a, &b)) return nullptr;
  return NoneOr(append(AsLine(self), a, b));
}

// Parses (i, skip_error_prefix=0) and returns token i (borrowed), or nullptr. Any int is an
// index, and one out of range, however large, gets TokenAt's IndexError.
PyObject* IndexedToken(PyObject* self, PyObject* args, PyObject* kwargs, const char* format,
                       int* skip) {
  static const char* keywords[] = {"i", "skip_error_prefix", nullptr};
  PyObject* object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), &object,
                                   skip))
    return nullptr;
  const Py_ssize_t index = PyNumber_AsSsize_t(object, nullptr);  // clipped, never overflows
  if (index == -1 && PyErr_Occurred()) return nullptr;
  // Clamping to [-1, INT_MAX] keeps every value inside an int. For example, 2**70 becomes INT_MAX
  // and -5 becomes -1, and TokenAt then refuses either as out of range.
  return TokenAt(AsLine(self), static_cast<int>(std::clamp<Py_ssize_t>(index, -1, INT_MAX)));
}

PyDoc_STRVAR(kCopyDoc, "Deep copy a logical line");
// The same function serves Copy, __copy__ and __deepcopy__. Their arguments, including
// __deepcopy__'s memo, are ignored, so a shallow copy is a deep copy too.
PyObject* Copy(PyObject* self, PyObject*) { return CopyLogicalLine(AsLine(self)); }

PyDoc_STRVAR(kGetTokenStringDoc,
             "Get the string rep for the i'th token. If skip_error_prefix is true and the token "
             "is an errortoken, the string after the <errortoken> prefix is returned");
PyObject* GetTokenString(PyObject* self, PyObject* args, PyObject* kwargs) {
  int skip = 0;
  PyObject* token = IndexedToken(self, args, kwargs, "O|i:GetTokenString", &skip);
  // The token is borrowed from the line, and TokenStr uses it before anything else can release it.
  return token ? TokenStr(token, skip) : nullptr;
}

PyDoc_STRVAR(kGetTokenTypeDoc,
             "Get the type of the i'th token. If skip_error_prefix is true and the token is an "
             "errortoken, the probable token type of the string after the <errortoken> prefix is "
             "returned. This is typically used to treat unterminated string literals as "
             "strings.");
PyObject* GetTokenType(PyObject* self, PyObject* args, PyObject* kwargs) {
  int skip = 0;
  PyObject* token = IndexedToken(self, args, kwargs, "O|i:GetTokenType", &skip);
  if (!token) return nullptr;
  // A negative id means TokenTypeOfText failed and set an exception.
  const int id = TokenTypeOfText(token, skip);
  return id < 0 ? nullptr : PyLong_FromLong(id);
}

PyDoc_STRVAR(kGetTokenEndDoc,
             "Get where the i'th token ends, exclusive, as (line index, column): the physical "
             "line within the logical line and the byte column in it, as fTokens gives its "
             "start.");
PyObject* GetTokenEnd(PyObject* self, PyObject* arg) {
  // Clipped, so that every index out of range, however large, is refused alike.
  const Py_ssize_t index = PyNumber_AsSsize_t(arg, nullptr);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  TokenPosition end{};
  // Both negative indexes and indexes above INT_MAX are passed on as -1, which TokenEnd refuses.
  // For example, 3000000000 becomes -1 instead of wrapping to a negative int.
  if (TokenEnd(AsLine(self), index < 0 || index > INT_MAX ? -1 : static_cast<int>(index),
               &end) != 0)
    return nullptr;
  // Both the line index and the column count within the logical line's own text, as the docstring
  // gives.
  return Py_BuildValue("(ii)", end.fLine, end.fColumn);
}

PyDoc_STRVAR(kAppendAttribDoc,
             "Append an attribute to the logical.  Raises ValueError if logical is a scope "
             "start line.");
PyObject* AppendAttribMethod(PyObject* self, PyObject* args) {
  // The format "O:AppendAttrib" takes exactly one positional argument. Whether it is accepted,
  // including the ValueError for a scope start, is decided by AppendAttrib.
  return AppendOne(self, args, "O:AppendAttrib", AppendAttrib);
}

PyDoc_STRVAR(kAppendArgNameDoc,
             "Append a single arg name or name sequence to the logical.  Raises ValueError if "
             "logical is not a function def.");
PyObject* AppendArgNameMethod(PyObject* self, PyObject* args) {
  return AppendOne(self, args, "O:AppendArgName", AppendArgName);
}

PyDoc_STRVAR(kAppendBaseClassNameDoc,
             "Append name of base class to logical.  Raises ValueError if logical is not a "
             "class def.");
PyObject* AppendBaseClassNameMethod(PyObject* self, PyObject* args) {
  return AppendOne(self, args, "O:AppendBaseClassName", AppendBaseClassName);
}

PyDoc_STRVAR(kAppendTypeEquivDoc, "Append a single type equivalency relationship to the logical.");
PyObject* AppendTypeEquivMethod(PyObject* self, PyObject* args) {
  // The two objects are handed on in the order they were passed.
  return AppendTwo(self, args, "OO:AppendTypeEquiv", AppendTypeEquiv);
}

PyDoc_STRVAR(kAppendArgTypeEquivDoc,
             "Append a single argument type equivalency relationship to the logical.");
PyObject* AppendArgTypeEquivMethod(PyObject* self, PyObject* args) {
  return AppendTwo(self, args, "OO:AppendArgTypeEquiv", AppendArgTypeEquiv);
}

PyDoc_STRVAR(kSetLineRangeDoc, "Set the fFirstLine & fLineCount attributes of the logical.");
PyObject* SetLineRange(PyObject* self, PyObject* args) {
  int first = 0;
  int count = 0;
  // With the "ii" format, a value that does not fit in a C int raises OverflowError here, before
  // the line is touched.
  if (!PyArg_ParseTuple(args, "ii", &first, &count)) return nullptr;
  LogicalLine* line = AsLine(self);
  // An unchanged range returns early, so the line stays attached to its list.
  if (first == FirstLineOf(line) && count == line->fLineCount) Py_RETURN_NONE;
  DetachLine(line);  // the list it is in no longer fits the text it was read from
  // The first line is set only after the line is detached from its list.
  SetFirstLine(line, first);
  line->fLineCount = count;
  Py_RETURN_NONE;
}

PyDoc_STRVAR(kSetParsedDoc, "Set the fParsed attribute");
PyObject* SetParsed(PyObject* self, PyObject* args) {
  PyObject* flag = nullptr;
  if (!PyArg_ParseTuple(args, "O", &flag)) return nullptr;
  // PyObject_IsTrue accepts any object, so 1, a non-empty list or True all set the flag.
  const int truth = PyObject_IsTrue(flag);
  if (truth < 0) return nullptr;  // a failing truth test leaves the flag as it was
  LogicalLine* line = AsLine(self);
  // Only kParsedFlag is set or cleared. The other flag bits in fFlags are kept.
  line->fFlags = truth ? (line->fFlags | kParsedFlag) : (line->fFlags & ~kParsedFlag);
  Py_RETURN_NONE;
}

PyDoc_STRVAR(kSetScopeNameDoc, "Set the fScopeName attribute");
PyObject* SetScopeNameMethod(PyObject* self, PyObject* name) {
  // With METH_O, `name` is the single argument itself and is handed to SetScopeName with no check
  // of its type.
  SetScopeName(AsLine(self), name);
  Py_RETURN_NONE;
}

}  // namespace

// AsMethod casts the keyword-taking functions to the PyCFunction type that a table entry holds.
// Their METH_KEYWORDS flag has them called with keywords.
PyMethodDef kLineMethods[] = {
    {"Copy", Copy, METH_VARARGS, kCopyDoc},
    {"__deepcopy__", Copy, METH_VARARGS, kCopyDoc},
    {"__copy__", Copy, METH_VARARGS, kCopyDoc},
    {"GetTokenString", AsMethod(GetTokenString), METH_VARARGS | METH_KEYWORDS, kGetTokenStringDoc},
    {"GetTokenType", AsMethod(GetTokenType), METH_VARARGS | METH_KEYWORDS, kGetTokenTypeDoc},
    {"GetTokenEnd", GetTokenEnd, METH_O, kGetTokenEndDoc},
    {"AppendAttrib", AppendAttribMethod, METH_VARARGS, kAppendAttribDoc},
    {"AppendArgName", AppendArgNameMethod, METH_VARARGS, kAppendArgNameDoc},
    {"AppendBaseClassName", AppendBaseClassNameMethod, METH_VARARGS, kAppendBaseClassNameDoc},
    {"AppendTypeEquiv", AppendTypeEquivMethod, METH_VARARGS, kAppendTypeEquivDoc},
    {"AppendArgTypeEquiv", AppendArgTypeEquivMethod, METH_VARARGS, kAppendArgTypeEquivDoc},
    {"SetLineRange", SetLineRange, METH_VARARGS, kSetLineRangeDoc},
    {"SetParsed", SetParsed, METH_VARARGS, kSetParsedDoc},
    {"SetScopeName", SetScopeNameMethod, METH_O, kSetScopeNameDoc},
    {nullptr, nullptr, 0, nullptr},
};
