"""Dumping the inputs, one by one, from reading each to its closing record."""

import logicalline

from .formats import json_fields, json_object, write_window
from .reading import load, source_to_utf8, windows
from .walk import path_fields


def make_parser(settings):
    """The parser of the options chosen; with no feature_version (None), one that reads as the
    newest Python that the module knows, so that code reads as it runs."""
    version = settings.get("feature_version") or logicalline.kNewestFeatureVersion
    return logicalline.CreateLogicalLineParser(**{**settings, "feature_version": version})


def dump_inputs(parser, style, inputs, emit, moved):
    """Dumps consecutive inputs as walk.walk gives them, telling moved(size) the bytes of each
    window read; returns (files read, bytes read, [(path, failure message), ...]). A directory
    that failed is a (path, message) tuple: a record of its own in JSON, a failure in all."""
    files = read = 0
    failures = []
    for path in inputs:
        if path.__class__ is tuple:
            failures.append(path)
            if style == "json":
                emit(json_object({**path_fields(path[0]), "error": path[1]}) + "\n")
            continue
        size, failure = dump_file(parser, style, path, emit, moved)
        if failure:
            failures.append((path, failure))
        else:
            files, read = files + 1, read + size
    return files, read, failures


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
        emit(json_object(closing) + "\n")
    return size, failure
