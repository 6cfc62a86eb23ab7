"""Names as the running interpreter reads identifiers, in every script and beyond the first
65,536 code points: its own str.isidentifier for each character, and its tokenize and ast on
text written in many scripts."""
import ast
import io
import keyword
import sys
import tokenize
import unicodedata

import pytest

import logicalline

ERROR = "<errortoken> "


def token_texts(source, **options):
    lines = logicalline.CreateLogicalLineParser(**options).GetLogicalLineListFromBuffer(
        source.encode())
    return lines, [text for line in lines for text, _ in line.fTokens]


def test_every_character_starts_and_continues_a_name_as_python_says():
    top = sys.maxunicode + 1
    continues = list(map(str.isidentifier, map("_".__add__, map(chr, range(top)))))
    # Every character of each block of 256 that holds one of a name; every 17th elsewhere.
    chars = [chr(c) for b in range(0, top, 256)
             for c in range(b, b + 256, 1 if any(continues[b:b + 256]) else 17)
             if c >= 0x80 and not 0xD800 <= c <= 0xDFFF]
    # c_c is one name if c may start one; an error and the name _c if c may only continue one;
    # otherwise an error, the name _ and an error.
    source = "".join(" ".join(c + "_" + c for c in chars[i:i + 400]) + "\n"
                     for i in range(0, len(chars), 400))
    want = [t for c in chars for t in ([c + "_" + c] if c.isidentifier() else
                                       [ERROR + c, "_" + c] if continues[ord(c)] else
                                       [ERROR + c, "_", ERROR + c])]
    got = token_texts(source)[1]
    if got != want:
        i = next(i for i, (g, w) in enumerate(zip(got, want)) if g != w)
        pytest.fail(f"U+{ord(want[i][-1]):04X}: {got[i - 1:i + 2]} where Python reads "
                    f"{want[i - 1:i + 2]}")


# Each line is valid on every Python the module supports; marks and points sit inside the names.
SCRIPTS = """\
class नमस्ते:
    def மெல்லினம்(self, বাংলা, ภาษาไทย=1):
        return བོད + ಕನ್ನಡ.ℌ
مُحَمَّد = שָׁלוֹם = z·y = 𝔘𝔫𝔦 = 𠀀 = x٣ = ﬁ
def 𝔣(ʹ): pass
"""


@pytest.mark.parametrize("version", [None, (3, 12), (3, 14)])
def test_names_in_many_scripts_read_as_python_reads_them(version):
    lines, texts = token_texts(SCRIPTS, feature_version=version)
    tree = ast.parse(SCRIPTS)
    # The tokens keep the source's text; the compiler folds names to NFKC (ℌ is H).
    names = {unicodedata.normalize("NFKC", t) for t in texts
             if logicalline.GetIdForTokenStart(t) == 1} - set(keyword.kwlist)
    assert names == {value for node in ast.walk(tree) for field in ("id", "name", "arg", "attr")
                     if isinstance(value := getattr(node, field, None), str)}
    assert [(line.fFirstLine + 1, unicodedata.normalize("NFKC", line.fLocalScopeName))
            for line in lines if line.fLocalScopeName] == sorted(
        (node.lineno, node.name) for node in ast.walk(tree)
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)))
    if sys.version_info >= (3, 12):  # before, tokenize split names at combining marks
        kinds = (tokenize.NAME, tokenize.OP, tokenize.NUMBER, tokenize.STRING)
        assert texts == [t.string for t in tokenize.generate_tokens(io.StringIO(SCRIPTS).readline)
                         if t.type in kinds]
