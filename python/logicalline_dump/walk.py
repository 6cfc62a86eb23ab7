"""Finding the dump's inputs and naming them: files as given, directories walked for *.py in
sorted order, yielded one by one in the order the dump writes them, so that a parallel run can
read the first while it finds the rest. Imports nothing that the interpreter has not loaded at
start-up."""

import os

STDIN = "-"


def path_fields(path):
    """The fields that name an input in a JSON record: "path", text that is valid UTF-8, and for a
    name that is not UTF-8 "path_hex" too, the hex of its bytes, from which it is recovered."""
    try:
        path.encode("utf-8")
    except UnicodeEncodeError:  # the bytes that the name could not decode to, kept as surrogates
        raw = os.fsencode(path)
        return {"path": raw.decode("utf-8", "backslashreplace"), "path_hex": raw.hex()}
    return {"path": path}


def shown(path):
    """An input's name in text output and messages: as in the "path" of its JSON records."""
    return path_fields(path)["path"]


def file_size(path):
    try:
        return os.stat(path).st_size if path != STDIN else 0
    except OSError:
        return 0


def walk(paths):
    """Yields (input, bytes on disk) for the inputs in dump order. An input is a path (STDIN for
    stdin), or, for a directory that cannot be listed or holds no .py file, a (path, message)
    tuple in the place where its files would have been, of 0 bytes."""
    for path in paths:
        if path == STDIN or not os.path.isdir(path):
            yield path, file_size(path)
        else:
            yield from walk_directory(path)


def walk_directory(path):
    unlisted = []  # a directory that could not be listed is told where its files would be
    found = told = 0
    for root, dirs, files in os.walk(path, onerror=unlisted.append):
        told += len(unlisted)
        yield from unlistable(unlisted)
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".py"):
                found += 1
                full = os.path.join(root, name)
                yield full, file_size(full)
    told += len(unlisted)
    yield from unlistable(unlisted)
    if not found and not told:  # one that cannot be listed is told once
        yield (path, f"no .py files in {shown(path)}"), 0


def unlistable(errors):
    for error in errors:
        yield (error.filename, f"cannot read {shown(error.filename)}: "
                               f"{error.strerror or error}"), 0
    errors.clear()
