"""A quick check of an installed module against the interpreter that runs it, for each wheel
that CI builds: the README's examples run and print what the README shows, and on a sample of
the interpreter's standard library every token agrees with its `tokenize` (where "@=" is two
tokens to the module), and every statement that `ast` finds at the start of a physical line
starts a logical line, with the type and name that its node implies.

    python3 tools/conformance.py [--every N]

Reads as the running interpreter does (feature_version=sys.version_info[:2]); every Nth file
(default 10) of those that the interpreter itself compiles. Exits 1 at the first disagreement.
"""
import argparse
import ast
import contextlib
import io
import os
import re
import sys
import tokenize
import warnings

import logicalline

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNNING = sys.version_info[:2]
SKIPPED = {tokenize.NEWLINE, tokenize.NL, tokenize.INDENT, tokenize.DEDENT, tokenize.ENDMARKER,
           tokenize.ENCODING}
# From 3.12 tokenize splits a formatted string into parts; the module keeps it whole.
OPENING = {getattr(tokenize, name) for name in ("FSTRING_START", "TSTRING_START")
           if hasattr(tokenize, name)}
CLOSING = {getattr(tokenize, name) for name in ("FSTRING_END", "TSTRING_END")
           if hasattr(tokenize, name)}
STATEMENT_TYPES = [
    ((ast.FunctionDef, ast.AsyncFunctionDef), logicalline.kFunctionDef),
    ((ast.ClassDef,), logicalline.kClassDef),
    ((ast.Import,), logicalline.kImport),
    ((ast.ImportFrom,), logicalline.kFromImport),
    ((ast.Return,), logicalline.kReturn),
    ((ast.Try,), logicalline.kTry),
    ((ast.While,), logicalline.kWhileBeginning),
]


def run_readme_example():
    """Runs the README's Python examples as a user would paste them, and checks that they print
    what the README shows after them."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as handle:
        blocks = re.findall(r"^```(python|text)\n(.*?)^```$", handle.read(), re.S | re.M)
    code = "\n".join(body for kind, body in blocks if kind == "python")
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, "README.md", "exec"), {"__name__": "readme"})
    shown = "".join(body for kind, body in blocks if kind == "text")
    assert printed.getvalue() == shown, f"README shows:\n{shown}printed:\n{printed.getvalue()}"


def interpreter_tokens(text):
    """(line from 0, byte column, text, whether a number) of each token that tokenize finds, a
    formatted string as one token from its start to its end."""
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    at = lambda row, column: starts[row - 1] + column
    place = lambda row, column: (row - 1, len(lines[row - 1][:column].encode()))
    found, depth, start = [], 0, None
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type == tokenize.ERRORTOKEN:  # before 3.12, what its patterns miss
            raise ValueError("tokenize cannot read it")
        if token.type in OPENING:
            start, depth = (start if depth else token.start), depth + 1
        elif token.type in CLOSING:
            depth -= 1
            if not depth:
                found.append((*place(*start), text[at(*start):at(*token.end)], False))
        elif not depth and token.string == "@=":  # the module has no such operator: "@", "="
            row, column = place(*token.start)
            found += [(row, column, "@", False), (row, column + 1, "=", False)]
        elif not depth and token.type not in SKIPPED:
            found.append((*place(*token.start), token.string, token.type == tokenize.NUMBER))
    return found


def first_disagreement(got, expected):
    """The index in `got` of the first token that is not tokenize's, or None. The module does
    not check a number's form, so a number may run on over the tokens that touch it
    (1.5e100.__format__, 0x1e+5)."""
    i = 0
    for index, (row, column, text) in enumerate(got):
        if i == len(expected) or expected[i][:2] != (row, column):
            return index
        joined, number = expected[i][2:]
        i += 1
        while (number and text != joined and text.startswith(joined) and i < len(expected)
               and expected[i][:2] == (row, column + len(joined.encode()))):
            joined, i = joined + expected[i][2], i + 1
        if text != joined:
            return index
    return None if i == len(expected) else len(got)


def module_tokens(lines):
    """The same of the module's lines; a comment's line break and a joining backslash, which
    tokenize leaves out, are left out."""
    found = []
    for line in lines:
        for text, (row, column) in line.fTokens:
            if text.strip("\\\r\n") or not text.startswith("\\"):
                found.append((line.fFirstLine + row, column, text.rstrip("\r\n")
                              if text.startswith("#") else text))
    return found


def check_statements(tree, lines, physical):
    """Returns the number of statements checked; raises AssertionError on a disagreement."""
    by_start = {line.fFirstLine + 1: line for line in lines}
    checked = 0
    for node in ast.walk(tree):
        if not isinstance(node, ast.stmt) or node.lineno > len(physical):
            continue
        text = physical[node.lineno - 1]
        if len(text) - len(text.lstrip(b" \t\f")) != node.col_offset:
            continue  # after another statement on its line
        line = by_start.get(node.lineno)
        assert line is not None, f"no logical line starts at line {node.lineno}: {text!r}"
        for kinds, line_type in STATEMENT_TYPES:
            if isinstance(node, kinds):
                assert line.fType is line_type, (node.lineno, line.fType, text)
                if line_type in (logicalline.kFunctionDef, logicalline.kClassDef):
                    assert line.fLocalScopeName == node.name, (node.lineno, text)
        checked += 1
    return checked


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("--every", type=int, default=10)
    every = arguments.parse_args().every
    run_readme_example()
    print(f"README example: ran on Python {sys.version.split()[0]}, {logicalline.__file__}")
    parser = logicalline.CreateLogicalLineParser(remove_comments=False, skip_whitespace_lines=False,
                                              feature_version=RUNNING)
    base = os.path.dirname(os.__file__)
    paths = sorted(os.path.join(directory, name) for directory, _, names in os.walk(base)
                   for name in names if name.endswith(".py") and "-packages" not in directory)
    files = tokens = statements = 0
    sample = paths[::every]
    for path in sample:
        with open(path, "rb") as handle:
            data = handle.read()
        try:
            text = data.decode(tokenize.detect_encoding(io.BytesIO(data).readline)[0])
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")  # invalid escapes, in the parser's own tests
                tree = ast.parse(text)
            expected = interpreter_tokens(text)
        except (SyntaxError, UnicodeDecodeError, ValueError, tokenize.TokenError):
            continue  # the interpreter refuses it: nothing to compare with
        source = text.encode()
        lines = parser.GetLogicalLineListFromBuffer(source)
        got = module_tokens(lines)
        first = first_disagreement(got, expected)
        if first is not None:
            near = [token[:3] for token in expected if token[0] == got[min(first, len(got) - 1)][0]]
            sys.exit(f"{path}: the module's token {got[first:first + 1]} disagrees with "
                     f"tokenize's tokens of its line: {near}")
        try:
            statements += check_statements(tree, lines, source.splitlines())
        except AssertionError as error:
            sys.exit(f"{path}: {error}")
        files, tokens = files + 1, tokens + len(got)
    # Most files compile; a distribution may leave the test package out, so no fixed count.
    if files <= len(sample) // 2:
        sys.exit(f"only {files} of {len(sample)} files compared")
    print(f"conformance: {files} files of every {every}th, {tokens} tokens and {statements} "
          f"statements agree with tokenize and ast of Python {sys.version.split()[0]}")


if __name__ == "__main__":
    main()
