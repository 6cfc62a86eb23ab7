// The dump tool's text and JSON Lines, made from the line records. A line's text is its head
// (first line, line count, indent, flags, type, name), then each token as 'text'@line:column;
// its JSON record is one object holding the same and its text, the tokens as [text, line,
// column]. The JSON is what json.dumps writes, byte for byte: its escapes and separators.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "formats/line_format.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/ascii.h"
#include "core/line_type.h"
#include "core/py_ref.h"
#include "lines/logical_line.h"
#include "core/ascii.h"
#include "core/line_type.h"
#include "formats/dump_writer.h"

namespace {

struct Style {
  PyObject* fFields;  // the str that opens a JSON record, or null for text
  std::string_view fSeparator;
  std::string_view fEnd;
};

constexpr int kColumnWidth = 18;  // of the flags and the line type in a text head

// The flags column: the names of those set, by commas, or "-".
int AppendFlags(DumpWriter* out, uint8_t flags) {
  static constexpr struct {
    uint8_t fFlag;
    std::string_view fName;
  } kFlagNames[] = {{kTabsInIndentFlag, "tabs"},
                    {kSpacesInIndentFlag, "spaces"},
                    {kIncompleteFlag, "incomplete"}};
  if (out->Reserve(32) != 0) return -1;  // "tabs,spaces,incomplete ", wider than the column
  const size_t start = out->fLength;
  for (const auto& row : kFlagNames) {
    if (!(flags & row.fFlag)) continue;
    if (out->fLength != start) out->Put(',');
    out->Put(row.fName);
  }
  if (out->fLength == start) out->Put('-');
  while (out->fLength - start < kColumnWidth) out->Put(' ');
  out->Put(' ');
  return 0;
}

// The number of characters of a name left once trailing white space is stripped.
Py_ssize_t StrippedLength(PyObject* name) {
  const int kind = PyUnicode_KIND(name);
  const void* data = PyUnicode_DATA(name);
  Py_ssize_t kept = PyUnicode_GET_LENGTH(name);
  while (kept > 0 && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, kept - 1))) kept--;
  return kept;
}

// Stores in *name the str that the line defines (borrowed), or null for none. Returns 0, or -1
// with TypeError set when it holds something else.
int DefinedName(const LogicalLine* line, PyObject** name) {
  PyObject* defined = line->fLocalScopeName;
  *name = defined == Py_None ? nullptr : defined;
  if (!*name || PyUnicode_Check(*name)) return 0;
  PyErr_SetString(PyExc_TypeError, "fLocalScopeName must be a str or None");
  return -1;
}

// The line type, padded, then the defined name; or the line type alone where there is no name.
int AppendTypeAndName(DumpWriter* out, const LogicalLine* line) {
  const std::string_view type = kLineTypeRows[line->fType].fName;
  PyObject* name = nullptr;
  if (DefinedName(line, &name) != 0) return -1;
  if (!name) return out->Append(type);
  const Py_ssize_t kept = StrippedLength(name);
  if (kept == 0) return out->Append(type);
  if (out->Reserve(type.size() + kColumnWidth + 1) != 0) return -1;
  out->Put(type);
  for (size_t i = type.size(); i < kColumnWidth; i++) out->Put(' ');
  out->Put(' ');
  if (kept == PyUnicode_GET_LENGTH(name)) return out->AppendStr(name);
  PyRef stripped = PyRef::Steal(PyUnicode_Substring(name, 0, kept));
  return stripped ? out->AppendStr(stripped.Get()) : -1;
}

int AppendTextHead(DumpWriter* out, const LogicalLine* line) {
  if (out->AppendPadded(FirstLineOf(line), 5, false) != 0 || out->Append(" +") != 0 ||
      out->AppendPadded(line->fLineCount, 3, true) != 0 || out->Append(" indent ") != 0 ||
      out->AppendPadded(line->fIndentLevel, 3, true) != 0 || out->Append(" ") != 0 ||
      AppendFlags(out, line->fFlags) != 0 || AppendTypeAndName(out, line) != 0)
    return -1;
  return out->Append("\n        ");
}

int AppendJsonFlag(DumpWriter* out, std::string_view key, bool on) {
  return out->Append(key) != 0 || out->Append(on ? "true, " : "false, ") != 0 ? -1 : 0;
}

int AppendJsonHead(DumpWriter* out, PyObject* fields, const LogicalLine* line) {
  const LineTypeRow& type = kLineTypeRows[line->fType];
  if (out->AppendStr(fields) != 0 || out->Append("\"type\": ") != 0 ||
      out->AppendJson(type.fName, strlen(type.fName)) != 0 ||
      out->Append(", \"description\": ") != 0 ||
      out->AppendJson(type.fDescription, strlen(type.fDescription)) != 0 ||
      out->Append(", \"first_line\": ") != 0 || out->AppendInt(FirstLineOf(line)) != 0 ||
      out->Append(", \"line_count\": ") != 0 || out->AppendInt(line->fLineCount) != 0 ||
      out->Append(", \"indent\": ") != 0 || out->AppendInt(line->fIndentLevel) != 0 ||
      out->Append(", ") != 0 ||
      AppendJsonFlag(out, "\"tabs_in_indent\": ", line->fFlags & kTabsInIndentFlag) != 0 ||
      AppendJsonFlag(out, "\"spaces_in_indent\": ", line->fFlags & kSpacesInIndentFlag) != 0 ||
      AppendJsonFlag(out, "\"incomplete\": ", line->fFlags & kIncompleteFlag) != 0 ||
      out->Append("\"name\": ") != 0)
    return -1;
  PyObject* name = nullptr;
  if (DefinedName(line, &name) != 0) return -1;
  if ((name ? out->AppendJsonStr(name) : out->Append("null")) != 0) return -1;
  if (out->Append(", \"text\": ") != 0) return -1;
  const char* text = line->fLineText;
  if (!text) {
    if (out->Append("null") != 0) return -1;
  } else {
    const size_t length = strlen(text);
    if (IsAscii(text, length)) {
      if (out->AppendJson(text, length) != 0) return -1;
    } else {  // as fLineText decodes it, refusing what is not UTF-8
      PyRef decoded =
          PyRef::Steal(PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), nullptr));
      if (!decoded || out->AppendJsonStr(decoded.Get()) != 0) return -1;
    }
  }
  return out->Append(", \"tokens\": [");
}

int AppendToken(DumpWriter* out, const Style& style, const LogicalLine* line, int index) {
  PyObject* token = line->fTokenArray[index];
  const TokenPosition at = line->fTokenPositions[index];
  const char* bytes = PyBytes_AS_STRING(token);
  const auto length = static_cast<size_t>(PyBytes_GET_SIZE(token));
  if (style.fFields) {
    if (out->Append("[") != 0 || out->AppendJson(bytes, length) != 0 || out->Append(", ") != 0 ||
        out->AppendInt(FirstLineOf(line) + at.fLine) != 0 || out->Append(", ") != 0 ||
        out->AppendInt(at.fColumn) != 0)
      return -1;
    return out->Append("]");
  }
  if (out->AppendRepr(bytes, length) != 0 || out->Append("@") != 0 ||
      out->AppendInt(FirstLineOf(line) + at.fLine) != 0 || out->Append(":") != 0)
    return -1;
  return out->AppendInt(at.fColumn);
}

// Writes the line's tokens from `token` on until `budget` are written or the line ends, with
// its head first when `token` is 0 and its end last when it ends. Returns the token where the
// line goes on (its token count once it is whole), or -1 with an exception set.
int AppendLine(DumpWriter* out, const Style& style, const LogicalLine* line, int token,
               Py_ssize_t budget) {
  if (token == 0) {
    const int head = style.fFields ? AppendJsonHead(out, style.fFields, line)
                                   : AppendTextHead(out, line);
    if (head != 0) return -1;
  }
  const int end = budget < line->fTokenCount - token ? token + static_cast<int>(budget)
                                                     : line->fTokenCount;
  for (int i = token; i < end; i++) {
    if (i > 0 && out->Append(style.fSeparator) != 0) return -1;
    if (AppendToken(out, style, line, i) != 0) return -1;
  }
  if (end == line->fTokenCount && out->Append(style.fEnd) != 0) return -1;
  return end;
}

}  // namespace

PyObject* FormatLineWindow(PyObject* lines, PyObject* fields, Py_ssize_t piece,
                           LinePlace* place) {
  const Style style = fields ? Style{fields, ", ", "]}\n"} : Style{nullptr, "  ", "\n"};
  DumpWriter out;
  Py_ssize_t written = 0;
  while (written < piece && place->fLine < PyList_GET_SIZE(lines)) {
    PyObject* item = PyList_GET_ITEM(lines, place->fLine);
    if (!IsLogicalLine(item)) {
      PyErr_Format(PyExc_TypeError, "lines[%zd] is not a LogicalLine", place->fLine);
      return nullptr;
    }
    const LogicalLine* line = AsLine(item);
    if (place->fToken > line->fTokenCount) {
      PyErr_SetString(PyExc_ValueError, "token out of range");
      return nullptr;
    }
    const int reached = AppendLine(&out, style, line, place->fToken, piece - written);
    if (reached < 0) return nullptr;
    written += reached - place->fToken;
    if (reached < line->fTokenCount) {
      place->fToken = reached;
      break;
    }
    // Released once written, so that a window's lines do not all stay until its end.
    Py_INCREF(Py_None);
    if (PyList_SetItem(lines, place->fLine, Py_None) != 0) return nullptr;
    place->fLine++;
    place->fToken = 0;
  }
  return out.Text();
}
