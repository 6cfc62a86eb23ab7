"""The start rule against the interpreter: where a physical line that continues an open logical
line begins with a word that can start a statement, a valid file is read as Python reads it,
one logical line per Python logical line, and half-typed code still ends the open line before a
statement. Generated for every word that the rule knows starts a statement."""
import ast
import io
import sys
import tokenize

import pytest

import logicalline

# The words that begin a statement; "exec" begins one only in Python 2's form, "exec code".
STATEMENT_WORDS = ("assert break class continue def del elif except exec finally from global "
                   "import pass raise return try while").split()

# A statement that each word begins, in a function's body: lines of four-space indentation.
STATEMENTS = {
    "assert": ["assert x, (", "    'message')"],
    "break": ["while x:", "    break"],
    "class": ["class C(", "        B):", "    pass"],
    "continue": ["for a in b:", "    continue"],
    "def": ["def g(a,", "      b):", "    pass"],
    "del": ["del (a,", "     b)"],
    "elif": ["if x:", "    pass", "elif (y or", "      z):", "    pass"],
    "except": ["try:", "    pass", "except (A,", "        B):", "    pass"],
    "exec": ["exec(code,", "     scope)"],
    "finally": ["try:", "    pass", "finally:", "    pass"],
    "from": ["from m import (a,", "    b)"],
    "global": ["global a, \\", "    b"],
    "import": ["import a, \\", "    b"],
    "pass": ["pass"],
    "raise": ["raise E(", "    'why')"],
    "return": ["return (a,", "        b)"],
    "try": ["try:", "    pass", "except E:", "    pass"],
    "while": ["while (a and", "       b):", "    pass"],
}

# Lines that continue an open logical line and begin with the word, as valid Python has them:
# inside strings for every word, and where the word goes on an expression or a statement.
CONTINUATIONS = {
    "exec": [
        ["f(a,", "  exec)"], ["f(a,", "  exec, b)"], ["x = (", "    exec(code))"],
        ["x = [", "    exec.__name__]"], ["x = (", "    exec if c else d)"],
        ["x = [", "    exec for exec in y]"], ["x = (", "    exec in s)"],
        ["x = {", "    exec: 1}"], ["f(", "  exec=1)"], ["x = (1 +", "     exec)"],
        ["x = (", "    exec", ")"], ["x = (", "    exec  # a comment", ")"],
        ["x = (", "    exec[1], exec == 2, exec @ m, exec.x)"], ["x = 1 + \\", "    exec"],
        ["x = lambda: (", "    exec)"]],
    "from": [
        ["x = (yield", "     from y)"], ["x = (yield  # a comment", "     from y)"],
        ["x = [(yield", "      from y), 1]"], ["yield \\", "    from y"],
        ["raise E \\", "    from e"], ["from m \\", "    import a"]],
    "import": [["from m \\", "    import a"], ["from m import a, \\", "    b"]],
}


def in_strings(word):
    """Lines that begin with the word inside a string that runs on, each kind of string."""
    return [["s = '''", f"{word} x = (1,", "'''"], ["s = 'a \\", f"{word} b'"],
            ["s = f'''{x}", f"{word} {{y}}", "'''"], ["s = rb\"\"\"", f"{word}", "\"\"\""]]


def function_of(blocks):
    """A function whose body is the blocks, each one after a statement that spans lines, so that
    every block's first line follows a logical line that has just been closed."""
    body = ["def f():"]
    for block in blocks:
        body += ["    y = (1,", "         2)"] + ["    " + line for line in block]
    return "\n".join(body) + "\n"


def python_logical_lines(source):
    """(first line, line count) of each logical line as Python reads it, from 0; comments and
    blank lines are none."""
    found, first = [], None
    for token in tokenize.tokenize(io.BytesIO(source).readline):
        if token.type in (tokenize.NL, tokenize.COMMENT, tokenize.INDENT, tokenize.DEDENT,
                          tokenize.ENCODING, tokenize.ENDMARKER):
            continue
        first = token.start[0] if first is None else first
        if token.type == tokenize.NEWLINE:
            found.append((first - 1, token.start[0] - first + 1))
            first = None
    return found


def assert_read_as_python_reads(source, parser):
    ast.parse(source)  # valid, so Python's reading is the one to meet
    lines = parser.GetLogicalLineListFromBuffer(source)
    assert [(line.fFirstLine, line.fLineCount) for line in lines] == python_logical_lines(source)
    assert not [line.fFirstLine for line in lines if line.fIncomplete]


@pytest.mark.parametrize("word", STATEMENT_WORDS)
def test_continuation_lines_read_as_python_reads_them(word):
    blocks = CONTINUATIONS.get(word, []) + in_strings(word) + [STATEMENTS[word]]
    source = function_of(blocks).encode()
    # The reading of formatted strings with fields counts the fields' tokens as the line's too.
    for version in (None, (3, 12)):
        assert_read_as_python_reads(source, logicalline.CreateLogicalLineParser(
            feature_version=version))


@pytest.mark.parametrize("block", [  # a line that begins in a field of a formatted string
    ["x = f'''{(", "    exec)}'''"], ["x = f'''{(yield", "    from y)}'''"],
    ["x = f'''{(yield  # a comment", "    from y)}'''"]])
def test_continuation_lines_in_fields_read_as_python_reads_them(block):
    source = function_of([block]).encode()
    if sys.version_info < (3, 12) and "#" in block[0]:
        pytest.skip("a comment in a field: Python 3.12")
    assert_read_as_python_reads(source, logicalline.CreateLogicalLineParser(
        feature_version=(3, 12)))


# Half-typed code: a line left open before the statement, as while one types it. The open line
# ends before the statement's word, and the lines read as they read without it.
OPENERS = ["x = f(a,", "x = [1,", "x = {'a':", "x = (1 +"]


@pytest.mark.parametrize("word", STATEMENT_WORDS)
def test_an_open_line_ends_before_a_statement(word):
    block = STATEMENTS[word] if word != "exec" else ["exec code"]
    at = next(i for i, line in enumerate(block) if line.lstrip().startswith(word))
    parser = logicalline.CreateLogicalLineParser()
    alone = [(line.fFirstLine + (line.fFirstLine >= at), line.fLineCount, line.fIncomplete)
             for line in parser.GetLogicalLineListFromBuffer("\n".join(block).encode())]
    indent = block[at][:len(block[at]) - len(block[at].lstrip())]
    for opener in OPENERS:
        source = "\n".join(block[:at] + [indent + opener] + block[at:]).encode()
        lines = parser.GetLogicalLineListFromBuffer(source)
        assert [(line.fFirstLine, line.fLineCount, line.fIncomplete) for line in lines] == sorted(
            alone + [(at, 1, True)]), source


@pytest.mark.parametrize("source, ranges", [  # (first line, line count) per logical line
    (b"f(a,\nexec 1\n", [(0, 1), (1, 1)]),             # Python 2's statement: a number follows
    (b"f(a,\nexec \\\n  code\n", [(0, 3)]),            # a backslash is no operand
    (b"f(a,\nexec lambda: 1)\n", [(0, 2)]),            # a keyword is no operand
    (b"x = (yield \\\n\nfrom y)\n", [(0, 3)]),        # past a backslash and a blank line
    (b"x = yield(\nfrom y)\n", [(0, 1), (1, 1)]),      # after "(", the word starts anew
])
def test_exec_and_from_by_what_stands_around_them(source, ranges):
    lines = logicalline.CreateLogicalLineParser().GetLogicalLineListFromBuffer(source)
    assert [(line.fFirstLine, line.fLineCount) for line in lines] == ranges
