"""Dumping one input, from reading it to its closing record."""

import json

from .formats import json_fields, write_window
from .reading import load, path_fields, source_to_utf8, windows


def dump_file(parser, style, path, emit, moved=lambda size: None):
    """Reads one input and hands its output to emit (text and JSON as strings, the summary as
    line types to count), and the bytes read to moved. In JSON the input's last record closes
    it: the number of its line records and, if it failed, why. Returns (size of the input,
    failure message or None); a failure partway through comes after the output of the lines
    before it."""
    fields = path_fields(path)
    opening = json_fields(fields) if style == "json" else None
    size = written = 0
    try:
        raw = load(path)
    except OSError as error:
        failure = f"cannot read {fields['path']}: {error.strerror or error}"
    else:
        size, failure = len(raw), None
        try:
            data, offset = source_to_utf8(raw), 0
            del raw
            for number, (lines, reached) in enumerate(windows(parser, data)):
                if number == 0 and style == "text":
                    emit(f"== {fields['path']}\n")
                write_window(style, emit, opening, lines)
                written += len(lines)
                moved(reached - offset)
                offset = reached
        except (ValueError, OverflowError, MemoryError) as error:
            failure = f"{fields['path']}: {str(error) or type(error).__name__}"
    if style == "json":
        closing = {**fields, "logical_lines": written}
        if failure:
            closing["error"] = failure
        emit(json.dumps(closing) + "\n")
    return size, failure
