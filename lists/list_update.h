// Updating a list of lines after an edit of the text it was read from: only the lines that the
// edit can affect are read again, and every other line keeps its object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "assembly/line_parts.h"
#include "lists/edit_proof.h"
#include "lines/line_state.h"

// Makes `lines`, a list that a full read or an earlier update left, what a full read of the new
// text [data, end) gives, with new lines made as `shared` makes them. The text is taken once,
// first: the bytes object `owner` itself when the buffer is one, else a copy; the edit is
// proved against it, it is re-read, and the record keeps it. `told` is the host's description
// of the edit, proved against the old text that the list's record keeps before anything
// changes; with none, the narrowest true one is found by comparing the two texts. Returns a
// new (index, removed, added) tuple: from index on, `removed` old lines went and the list
// `added` took their place. Returns nullptr with an exception set and `lines` exactly as it
// was: ValueError for a list that the host changed since, one read with other options, or a
// description that is not true of the two texts; the read's OverflowError for a line that
// would start past line 2^31 - 1. No host code may run during the call (where an allocation
// can start a collection, the caller holds the collector off), and no create hook may be
// installed. The old lines that the update takes out are not released in the call: *dropped
// gets a new list of them, for the caller to release once host code may run.
PyObject* UpdateLineList(LineState* shared, const ReadOptions& options, PyObject* lines,
                         const Edit* told, const char* data, const char* end, PyObject* owner,
                         PyObject** dropped);
