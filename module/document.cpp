// LogicalLineDocument: a text the module keeps and edits in an editor's units, with the list of
// its lines kept current. The object holds its list, which the host may store the document in
// (through a line's annotation), so the collector watches it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "module/document.h"

#include <cstdint>
#include <string_view>

#include "core/module_type.h"
#include "core/py_ref.h"
#include "lists/document.h"
#include "lists/token_table.h"
#include "module/collector_pause.h"
#include "module/int_view.h"
#include "module/line_arguments.h"
#include "module/method_cast.h"
#include "module/module_state.h"
#include "module/parser.h"

namespace {

// The Python object behind a document: three owned references and the module's own document state,
// which is embedded here rather than pointed to; each field is set by OpenDocumentWithOptions
// before the object is tracked by the collector.
struct LogicalLineDocument {
  PyObject_HEAD
  PyObject* fLines;     // owned: the document's list; null once the collector cleared it
  PyObject* fParser;    // owned: it holds what the lines share alive
  PyObject* fEncoding;  // owned: the str that named the document's unit
  // The text and numbering state that every method below works on; DocumentDealloc closes it after
  // the list is released and before the parser reference is dropped.
  Document fDocument;
};

// A plain cast, valid because PyObject_HEAD comes first; every caller passes an object of this
// type.
LogicalLineDocument* AsDocument(PyObject* self) {
  return reinterpret_cast<LogicalLineDocument*>(self);
}

// The document's list (borrowed), or nullptr with RuntimeError set once the collector has
// cleared it, as a finalizer may find it when the collector frees a cycle that holds it.
PyObject* ListOf(PyObject* self) {
  PyObject* lines = AsDocument(self)->fLines;
  if (!lines) PyErr_SetString(PyExc_RuntimeError, "the document was let go by the collector");
  return lines;
}

// The document type of the parser's module (borrowed).
PyTypeObject* DocumentTypeOf(PyObject* parser) {
  // The parser's heap type carries its module's state; a null result makes OpenDocumentWithOptions
  // return nullptr before anything is made.
  auto* state = static_cast<ModuleState*>(PyType_GetModuleState(Py_TYPE(parser)));
  return state ? state->fDocumentType : nullptr;
}

// A converter for PyArg_ParseTuple's "O&": the unit that a str names. Returns 1, or 0 with
// ValueError for anything but the three names.
int UnitArgument(PyObject* object, void* unit) {
  Py_ssize_t size = 0;
  const char* name = PyUnicode_Check(object) ? PyUnicode_AsUTF8AndSize(object, &size) : nullptr;
  if (PyUnicode_Check(object) && !name) return 0;
  if (!name ||
      !PositionUnitNamed({name, static_cast<size_t>(size)}, static_cast<PositionUnit*>(unit))) {
    PyErr_Format(PyExc_ValueError,
                 "a position encoding is 'utf-8', 'utf-16' or 'utf-32', not %R", object);
    return 0;
  }
  return 1;
}

// Refuses a parser whose lines the host's create hook makes: a document's lines are the
// module's own. Returns 0, or -1 with TypeError set.
int RefuseCreateHook(LineState* shared, const char* call) {
  // Edit and OpenDocumentWithOptions both call this before any text is touched, so a refusal
  // changes nothing.
  if (!HasCreateHook(shared)) return 0;
  PyErr_Format(PyExc_TypeError,
               "%s needs the module's own lines, and a create hook is installed", call);
  return -1;
}

// The bytes of an edit's text: a str encoded as UTF-8, or any bytes-like object's, held by
// `view` until released.
struct InsertedText {
  // Valid only while fHeld is true; the str path never fills it.
  Py_buffer fView;
  // Starts false because Edit value-initialises the struct, so the destructor releases only a view
  // that was actually taken.
  bool fHeld;
  std::string_view fBytes;
  ~InsertedText() {
    if (fHeld) PyBuffer_Release(&fView);
  }
};

// Returns 0, or -1 with UnicodeEncodeError (a lone surrogate) or TypeError set.
int TakeInsertedText(PyObject* text, InsertedText* inserted) {
  if (PyUnicode_Check(text)) {
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(text, &size);
    if (!bytes) return -1;
    // The bytes belong to the str itself, which the call's argument tuple keeps alive until Edit
    // returns.
    inserted->fBytes = {bytes, static_cast<size_t>(size)};
    return 0;
  }
  // PyBUF_SIMPLE asks for one contiguous run of bytes, so buf and len describe the whole text.
  if (PyObject_GetBuffer(text, &inserted->fView, PyBUF_SIMPLE) != 0) return -1;
  inserted->fHeld = true;
  inserted->fBytes = {static_cast<const char*>(inserted->fView.buf),
                      static_cast<size_t>(inserted->fView.len)};
  return 0;
}

// Slots.

int DocumentTraverse(PyObject* self, visitproc visit, void* arg) {
  // Instances of a heap type hold a reference to it, so it is visited along with the three owned
  // fields.
  Py_VISIT(Py_TYPE(self));  // a heap type, which the document holds
  Py_VISIT(AsDocument(self)->fLines);
  Py_VISIT(AsDocument(self)->fParser);
  Py_VISIT(AsDocument(self)->fEncoding);
  return 0;
}

// The list is what a cycle runs through: a line of it annotated with the document.
int DocumentClear(PyObject* self) {
  // Only fLines is cleared: ListOf checks it for null, while GetPositionEncoding and the
  // parser-dependent paths read fEncoding and fParser without a check, so clearing those would
  // break a later call.
  Py_CLEAR(AsDocument(self)->fLines);
  return 0;
}

// Untracking comes first so the collector never walks an object whose fields are being released;
// the type is released last because tp_free still reads it and the instance owned that reference.
void DocumentDealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  LogicalLineDocument* document = AsDocument(self);
  Py_CLEAR(document->fLines);
  CloseDocument(&document->fDocument);
  Py_CLEAR(document->fParser);
  Py_CLEAR(document->fEncoding);
  type->tp_free(self);
  Py_DECREF(type);
}

// Attributes.

PyObject* GetLines(PyObject* self, void*) { return Py_XNewRef(ListOf(self)); }

PyObject* GetLineCount(PyObject* self, void*) {
  // Reads the document state only, so it works even after the collector has cleared fLines.
  return PyLong_FromLongLong(DocumentLineCount(AsDocument(self)->fDocument));
}

PyObject* GetPositionEncoding(PyObject* self, void*) {
  // Never null: it is set once when the document is made and DocumentClear leaves it in place.
  return Py_NewRef(AsDocument(self)->fEncoding);
}

PyGetSetDef kDocumentAttributes[] = {
    {"fLines", GetLines, nullptr, nullptr, nullptr},
    {"fLineCount", GetLineCount, nullptr, nullptr, nullptr},
    {"fPositionEncoding", GetPositionEncoding, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Methods.

PyDoc_STRVAR(kGetTextDoc, "Return the whole text of the document, as bytes.");
// Like GetLineCount, this needs only the document state and not the list.
PyObject* GetText(PyObject* self, PyObject*) {
  return DocumentText(AsDocument(self)->fDocument);
}

PyDoc_STRVAR(kGetLineDoc,
             "Return physical line `line` (from 0) without its line break, as bytes.  Raises "
             "ValueError for a line that is not in the text.");
// LineArgument converts the argument; the list is still required, and a null from ListOf keeps its
// RuntimeError.
PyObject* GetLine(PyObject* self, PyObject* args) {
  int64_t line = 0;
  if (!PyArg_ParseTuple(args, "O&:GetLine", LineArgument, &line)) return nullptr;
  PyObject* lines = ListOf(self);
  return lines ? DocumentLine(&AsDocument(self)->fDocument, lines, line) : nullptr;
}

PyDoc_STRVAR(kEditDoc,
             "Replace the text from (start_line, start_column) to (end_line, end_column) by "
             "`text` (a str, written as UTF-8, or a bytes-like object) and update fLines in the "
             "same call, keeping every line object that the edit leaves as it was.  Columns are "
             "in the document's position encoding; one past a line's end stands for its end.  "
             "Returns (index, removed, added), as UpdateLogicalLineList does.  Raises "
             "ValueError, leaving the text and fLines as they were, for a line that is not in "
             "the text, a column that falls inside a character, an end before the start, and "
             "whatever a full read of the new text raises.");
// The list, the hook check and the text are all settled before the pause, so any failure among
// them returns with nothing changed; `inserted` lives until the return, which keeps its bytes
// valid through EditDocument.
PyObject* Edit(PyObject* self, PyObject* args) {
  DocumentPosition start{};
  DocumentPosition end{};
  PyObject* text = nullptr;
  if (!PyArg_ParseTuple(args, "O&O&O&O&O:Edit", LineArgument, &start.fLine, LineArgument,
                        &start.fColumn, LineArgument, &end.fLine, LineArgument, &end.fColumn,
                        &text))
    return nullptr;
  LogicalLineDocument* document = AsDocument(self);
  PyObject* lines = ListOf(self);
  InsertedText inserted{};
  if (!lines || RefuseCreateHook(document->fDocument.fShared, "Edit") != 0 ||
      TakeInsertedText(text, &inserted) != 0)
    return nullptr;
  PyObject* dropped = nullptr;
  PyObject* result = nullptr;
  {
    // The pause ends with this block, so dropped lines are released below with the collector back
    // as the host left it.
    [[maybe_unused]] const CollectorPause pause;
    result = EditDocument(&document->fDocument, lines, start, end, inserted.fBytes, &dropped);
  }
  Py_XDECREF(dropped);  // host code may run again
  return result;
}

PyDoc_STRVAR(kConvertColumnDoc,
             "Return the column, in `to_encoding`, of the place that `column`, in "
             "`from_encoding`, names on physical line `line`.  Each encoding is 'utf-8', "
             "'utf-16' or 'utf-32'.  A column past the line's end names its end.  Raises "
             "ValueError for a line that is not in the text, or a column that falls inside a "
             "character.");
// The two unit defaults are overwritten by UnitArgument, since the format makes all four arguments
// required.
PyObject* ConvertColumn(PyObject* self, PyObject* args) {
  int64_t line = 0;
  int64_t column = 0;
  PositionUnit from = PositionUnit::kUtf8;
  PositionUnit to = PositionUnit::kUtf8;
  if (!PyArg_ParseTuple(args, "O&O&O&O&:ConvertColumn", LineArgument, &line, LineArgument,
                        &column, UnitArgument, &from, UnitArgument, &to))
    return nullptr;
  PyObject* lines = ListOf(self);
  int64_t converted = 0;
  if (!lines || ConvertDocumentColumn(&AsDocument(self)->fDocument, lines, line, column, from,
                                      to, &converted) != 0)
    return nullptr;
  return PyLong_FromLongLong(converted);
}

PyDoc_STRVAR(kGetTokenTableDoc,
             "Return every token of fLines, in order, one entry per physical line it covers, as "
             "a memoryview of format 'i', five ints an entry: (line, column, length, kind, 0) "
             "in the document's position encoding, kind one of the kToken constants; with "
             "relative=True (delta line, delta column, length, kind, 0), as an editor's "
             "semantic tokens are encoded, the column counted from the entry before when on "
             "the same line.  A token's line break is not part of it.  Raises ValueError when "
             "the host changed fLines since the last edit.");
// The "p" format turns any truthy object into 1 or 0, which passes to DocumentTokenTable as a
// bool.
PyObject* GetTokenTable(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"relative", nullptr};
  int relative = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|p:GetTokenTable",
                                   const_cast<char**>(keywords), &relative))
    return nullptr;
  PyObject* lines = ListOf(self);
  if (!lines) return nullptr;
  // PyRef drops the bytes object's own reference once IntView has returned, on success or failure.
  PyRef table = PyRef::Steal(DocumentTokenTable(&AsDocument(self)->fDocument, lines, relative));
  return table ? IntView(table.Get()) : nullptr;
}

// GetTokenTable takes keywords, so AsMethod fits its three-argument signature into the PyCFunction
// slot.
PyMethodDef kDocumentMethods[] = {
    {"GetText", GetText, METH_NOARGS, kGetTextDoc},
    {"GetLine", GetLine, METH_VARARGS, kGetLineDoc},
    {"Edit", Edit, METH_VARARGS, kEditDoc},
    {"ConvertColumn", ConvertColumn, METH_VARARGS, kConvertColumnDoc},
    {"GetTokenTable", AsMethod(GetTokenTable), METH_VARARGS | METH_KEYWORDS, kGetTokenTableDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(kOpenDocumentDoc,
             "Open a document on the whole text `data` (any C-contiguous buffer, copied), read "
             "as GetLogicalLineListFromBuffer reads it.  Columns of every position the document "
             "takes and gives are in `position_encoding`: 'utf-8', 'utf-16' (the default) or "
             "'utf-32'.  Raises what that read raises, ValueError for another encoding, and "
             "TypeError when a create hook is installed.");
// The empty first keyword name makes `data` positional only, while position_encoding may be passed
// either way.
PyObject* OpenDocumentWithOptions(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"", "position_encoding", nullptr};
  Py_buffer view;
  PyObject* encoding = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|O:OpenDocument",
                                   const_cast<char**>(keywords), &view, &encoding))
    return nullptr;
  // Releases the buffer on every return, including the early ones, after OpenDocument has taken
  // its copy of the data.
  struct Release {
    Py_buffer* fView;
    ~Release() { PyBuffer_Release(fView); }
  } release{&view};
  // With no argument, a new 'utf-16' str is made, so fEncoding always holds a str that names the
  // unit actually in use.
  PyRef name = encoding ? PyRef::FromBorrowed(encoding)
                        : PyRef::Steal(PyUnicode_FromString("utf-16"));
  PositionUnit unit = PositionUnit::kUtf16;
  PyTypeObject* type = DocumentTypeOf(self);
  if (!name || !type || !UnitArgument(name.Get(), &unit) ||
      RefuseCreateHook(ParserShared(self), "OpenDocument") != 0)
    return nullptr;
  // PyObject_GC_New leaves the fields unset, so each is filled before anything else can fail; if
  // OpenDocument fails, dropping `made` runs DocumentDealloc on an object that has a null fLines
  // and an empty Document.
  PyRef made = PyRef::Steal(reinterpret_cast<PyObject*>(
      PyObject_GC_New(LogicalLineDocument, type)));
  if (!made) return nullptr;
  LogicalLineDocument* document = AsDocument(made.Get());
  document->fLines = nullptr;
  document->fParser = Py_NewRef(self);
  document->fEncoding = name.Release();
  document->fDocument = Document{};
  const std::string_view data{static_cast<const char*>(view.buf),
                              static_cast<size_t>(view.len)};
  int status = 0;
  {
    // The parser's shared state is held steady here: a finalizer run by a collection could
    // otherwise install a create hook after the refusal above.
    [[maybe_unused]] const CollectorPause pause;  // no finalizer may install a hook halfway
    status = OpenDocument(&document->fDocument, ParserShared(self), ParserOptions(self), unit,
                          data, &document->fLines);
  }
  if (status != 0) return nullptr;
  // Tracking waits until every field is set, so the collector never traverses a half-built
  // document.
  PyObject_GC_Track(made.Get());
  return made.Release();
}

}  // namespace

// The OpenDocument entry that a parser's method table takes; AsMethod casts its keyword-taking
// function in the same way as GetTokenTable's.
PyMethodDef OpenDocumentMethod() {
  return {"OpenDocument", AsMethod(OpenDocumentWithOptions), METH_VARARGS | METH_KEYWORDS,
          kOpenDocumentDoc};
}

// DISALLOW_INSTANTIATION leaves the type with no constructor, and IMMUTABLETYPE stops its
// attributes from being set; the type is created for the given module, so PyType_GetModuleState
// can find that module's state from it.
PyTypeObject* NewDocumentType(PyObject* module) {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(DocumentDealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(DocumentTraverse)},
      {Py_tp_clear, reinterpret_cast<void*>(DocumentClear)},
      {Py_tp_methods, kDocumentMethods},
      {Py_tp_getset, kDocumentAttributes},
      {0, nullptr},
  };
  // No subclassing and no constructor: a document comes from a parser's OpenDocument.
  PyType_Spec spec = {
      .name = "logicalline.LogicalLineDocument",
      .basicsize = sizeof(LogicalLineDocument),
      .itemsize = 0,
      .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION |
               Py_TPFLAGS_IMMUTABLETYPE,
      .slots = slots,
  };
  return NewModuleType(module, &spec);
}
