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


def walk_directory(top):
    """The files of a directory as os.walk finds them from the top down, each directory's files
    by name before its subdirectories by name, and without entering a link to a directory;
    made from os.scandir's entries, which know whether they are directories or links without
    another system call, and read a file's size without joining its path: about a fifth less
    time than os.walk and a stat of each path, which a parallel run's dealer spends on every
    file while the workers read. A directory that cannot be listed is told where its files
    would have been."""
    found = told = 0
    waiting = [top]  # the directories not yet listed, the next one last
    while waiting:
        path = waiting.pop()
        try:
            with os.scandir(path) as listing:
                entries = sorted(listing, key=entry_name)
        except OSError as error:  # told where its files would be
            told += 1
            yield (error.filename, f"cannot read {shown(error.filename)}: "
                                   f"{error.strerror or error}"), 0
            continue
        directories = []
        for entry in entries:
            if is_directory(entry):
                if not is_link(entry):
                    directories.append(entry.path)
            elif entry.name.endswith(".py"):
                found += 1
                yield entry.path, entry_size(entry)
        waiting += reversed(directories)
    if not found and not told:  # one that cannot be listed is told once
        yield (top, f"no .py files in {shown(top)}"), 0


def entry_name(entry):
    return entry.name


def is_directory(entry):
    try:
        return entry.is_dir()
    except OSError:
        return False


def is_link(entry):
    try:
        return entry.is_symlink()
    except OSError:
        return False


def entry_size(entry):
    try:
        return entry.stat().st_size
    except OSError:
        return 0
