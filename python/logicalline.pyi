# Type stub of the logicalline extension module.
#
# LogicalLine, LogicalLineParser and LogicalLineDocument are the module's types, also at run time
# (LogicalLine is LogicalLineType too); none makes instances: lines come from reads, a parser
# from CreateLogicalLineParser, and a document from a parser's OpenDocument. CreateHook exists for type checking only: import it under
# `if TYPE_CHECKING:`.

from _typeshed import structseq
from collections.abc import Callable
from typing import Final, Protocol, final, overload, type_check_only

from typing_extensions import Buffer

# Line types: the value of LogicalLine.fType is the identical bytes object.
kUnknown: Final[bytes]
kClassDef: Final[bytes]
kFunctionDef: Final[bytes]
kStringExpression: Final[bytes]
kAssignment: Final[bytes]
kIfBeginning: Final[bytes]
kElseBeginning: Final[bytes]
kWhileBeginning: Final[bytes]
kForBeginning: Final[bytes]
kPass: Final[bytes]
kRaise: Final[bytes]
kTry: Final[bytes]
kExcept: Final[bytes]
kFinally: Final[bytes]
kAssert: Final[bytes]
kReturn: Final[bytes]
kImport: Final[bytes]
kFromImport: Final[bytes]
kPrint: Final[bytes]
kDelete: Final[bytes]
kElifBeginning: Final[bytes]
kComment: Final[bytes]
kBlankLine: Final[bytes]
kBreak: Final[bytes]
kContinue: Final[bytes]
kWith: Final[bytes]

# Attribute kinds and (kind, None) infos, for the host's own attribute entries.
kClassAttribKind: Final[str]
kFunctionAttribKind: Final[str]
kGenericAttribKind: Final[str]
kImportedAttribKind: Final[str]
kClassAttribInfo: Final[tuple[str, None]]
kFunctionAttribInfo: Final[tuple[str, None]]
kGenericAttribInfo: Final[tuple[str, None]]

# Token kinds, as _TokenKinds gives them: what an editor shows a token as.
kTokenKeyword: Final[int]
kTokenName: Final[int]
kTokenDefinedName: Final[int]
kTokenNumber: Final[int]
kTokenString: Final[int]
kTokenComment: Final[int]
kTokenOperator: Final[int]
kTokenOther: Final[int]

LogicalLineType: Final[type[LogicalLine]]
COMMENT_TOKEN: Final[int]
# The newest (major, minor) that feature_version reads as that version does; later ones read
# as it does.
kNewestFeatureVersion: Final[tuple[int, int]]
# The release, as the package metadata gives it: "0.2.0".
__version__: Final[str]

@final
class LogicalLine:
    @property
    def fType(self) -> bytes: ...
    @property
    def fParsed(self) -> bool: ...
    @property
    def fTabsInIndent(self) -> bool: ...
    @property
    def fSpacesInIndent(self) -> bool: ...
    @property
    def fIncomplete(self) -> bool: ...
    @property
    def fIndentLevel(self) -> int: ...
    @property
    def fFirstLine(self) -> int: ...
    @property
    def fLineCount(self) -> int: ...
    @property
    def fTokenCount(self) -> int: ...
    @property
    def fNamesDefined(self) -> tuple[object, ...]: ...
    @property
    def fTypeEquivs(self) -> tuple[tuple[object, object], ...]: ...
    @property
    def fArgNames(self) -> tuple[object, ...]: ...
    @property
    def fArgTypeEquivs(self) -> tuple[tuple[object, object], ...]: ...
    @property
    def fBaseClassNames(self) -> tuple[object, ...]: ...
    @property
    def fLocalScopeName(self) -> str | None: ...
    # (text, (line index within the logical line, column in bytes)) per token, true values at
    # any size. Every token has its position: a line that native code makes through the direct
    # table (LL_CREATE_EMPTY_LOGICAL) has no tokens, and a create hook's objects are its own.
    @property
    def fTokens(self) -> tuple[tuple[str, tuple[int, int]], ...]: ...
    @property
    def fLineText(self) -> str | None: ...
    @property
    def fScopeName(self) -> object: ...
    @property
    def fImportRefs(self) -> tuple[object, ...]: ...
    # On a class or function definition, the index of the token that holds the defined name
    # (fLocalScopeName), whatever tokens come before it; -1 on every other line.
    @property
    def fNameIndex(self) -> int: ...
    def Copy(self) -> LogicalLine: ...
    def __deepcopy__(self, memo: object, /) -> LogicalLine: ...
    def __copy__(self) -> LogicalLine: ...
    def GetTokenString(self, i: int, skip_error_prefix: int = 0) -> str: ...
    def GetTokenType(self, i: int, skip_error_prefix: int = 0) -> int: ...
    # Where token i ends, exclusive, as fTokens gives its start: (line index within the logical
    # line, byte column). A line break in the token (LF, CR LF, a lone CR) moves it to the next
    # line: a multi-line string, a comment with its line break. Without the line text, a string
    # read with copy_strings off raises ValueError.
    def GetTokenEnd(self, i: int, /) -> tuple[int, int]: ...
    def AppendAttrib(self, attrib: object, /) -> None: ...
    def AppendArgName(self, name: object, /) -> None: ...
    def AppendBaseClassName(self, name: object, /) -> None: ...
    def AppendTypeEquiv(self, a: object, b: object, /) -> None: ...
    def AppendArgTypeEquiv(self, a: object, b: object, /) -> None: ...
    def SetLineRange(self, first_line: int, line_count: int, /) -> None: ...
    def SetParsed(self, parsed: object, /) -> None: ...
    def SetScopeName(self, name: object, /) -> None: ...

@final
class LogicalLineParser:
    # readline returns one physical line of bytes per call and b"" at the end. With a create
    # hook installed the list holds whatever the hook returned instead of LogicalLine objects.
    # line_count -1 reads to the end; a count below -1 raises ValueError.
    def GetLogicalLineList(
        self, readline: Callable[[], bytes], first_line: int = 0, line_count: int = -1, /
    ) -> list[LogicalLine]: ...
    # The same lines as GetLogicalLineList over io.BytesIO(data).readline, with no Python call
    # per line: data is bytes, bytearray, memoryview or mmap (not str), locked while it reads.
    def GetLogicalLineListFromBuffer(
        self, data: Buffer, first_line: int = 0, line_count: int = -1, /
    ) -> list[LogicalLine]: ...
    # After an edit that replaced old_count physical lines from first_line (0-based) with
    # new_count lines, makes `lines` (a full read of the old text by a parser with these
    # options) what a full read of `data` gives, re-reading only what the edit touched; without
    # the three counts the module finds the changed lines by comparing data with the old text.
    # Returns (index, removed, added): lines[index:index + len(added)] is added, in place of
    # `removed` old lines. Raises ValueError, leaving `lines` as it was, for an edit that does
    # not describe the change from the old text, a list read with other options, or a list that
    # is not exactly as the read or the last update left it (read the text again then).
    @overload
    def UpdateLogicalLineList(
        self, lines: list[LogicalLine], data: Buffer, /
    ) -> tuple[int, int, list[LogicalLine]]: ...
    @overload
    def UpdateLogicalLineList(
        self, lines: list[LogicalLine], data: Buffer, first_line: int, old_count: int,
        new_count: int, /
    ) -> tuple[int, int, list[LogicalLine]]: ...
    # A document on a copy of data, read as GetLogicalLineListFromBuffer reads it (a byte-order
    # mark that opens it is skipped by the read and stays in the text); every column it takes
    # and gives is in position_encoding: "utf-8", "utf-16" or "utf-32" (else ValueError).
    # TypeError while a create hook is installed.
    def OpenDocument(
        self, data: Buffer, /, position_encoding: str = "utf-16"
    ) -> LogicalLineDocument: ...

# A text that the module keeps, edited as an editor edits it, and its lines kept current. Lines
# end at LF, CR LF or a lone CR; columns are in fPositionEncoding, and one past a line's end
# stands for the end. A line that is not in the text, a negative column or one that falls
# inside a character raises ValueError.
@final
class LogicalLineDocument:
    # What a full read of GetText() gives, the same list for the document's life: Edit updates
    # it in place, keeping every line object it leaves as it was. A list the host changed is
    # read again in full by the next Edit; UpdateLogicalLineList refuses it.
    @property
    def fLines(self) -> list[LogicalLine]: ...
    # The line breaks plus one: b"" has one line, b"a\n" two, the second empty.
    @property
    def fLineCount(self) -> int: ...
    @property
    def fPositionEncoding(self) -> str: ...
    def GetText(self) -> bytes: ...
    # Physical line `line` without its line break.
    def GetLine(self, line: int, /) -> bytes: ...
    # Replaces the range by text (a str is written as UTF-8) and updates fLines; returns what
    # UpdateLogicalLineList(lines, new_text) returns for the same text. Refused with ValueError,
    # text and list unchanged, for a position as above, an end before the start, or what a full
    # read of the new text raises (a NUL byte).
    def Edit(
        self, start_line: int, start_column: int, end_line: int, end_column: int,
        text: str | Buffer, /
    ) -> tuple[int, int, list[LogicalLine]]: ...
    # The column, in to_encoding, of the place that `column`, in from_encoding, names.
    def ConvertColumn(
        self, line: int, column: int, from_encoding: str, to_encoding: str, /
    ) -> int: ...
    # Every token of fLines, one entry per physical line it covers, five ints an entry in a
    # memoryview of format "i": (line, column, length, kind, 0), or with relative=True (delta
    # line, delta column, length, kind, 0) as semantic tokens encode them. kind is a kToken
    # constant. ValueError when the host changed fLines since the last Edit.
    def GetTokenTable(self, relative: bool = False) -> memoryview: ...

# What GetLineTables returns: a tuple with named fields, one entry per line in each. The
# memoryviews are read-only, of format "i"; fTypes holds the very constants that fType gives.
@final
class LineTables(
    structseq[object],
    tuple[memoryview, memoryview, memoryview, list[bytes], memoryview, memoryview],
):
    __match_args__: Final = (
        "fFirstLines", "fLineCounts", "fIndents", "fTypes", "fBlockEnds", "fDecoratorStarts",
    )
    @property
    def fFirstLines(self) -> memoryview: ...
    @property
    def fLineCounts(self) -> memoryview: ...
    @property
    def fIndents(self) -> memoryview: ...
    @property
    def fTypes(self) -> list[bytes]: ...
    # For each line, the last line of its block: the last one up to which every line after it
    # is indented deeper, comment and blank lines passed over; the line itself when the next is
    # not.
    @property
    def fBlockEnds(self) -> memoryview: ...
    # For a class or function definition, the first of the decorator lines of its indentation
    # right before it, comment and blank lines passed over; for every other line, its own index.
    @property
    def fDecoratorStarts(self) -> memoryview: ...

@type_check_only
class CreateHook(Protocol):
    # Called once per logical line instead of building a LogicalLine; a None result is dropped.
    def __call__(
        self,
        indent_level: int,
        first_line: int,
        line_count: int,
        tokens: tuple[bytes, ...],
        positions: tuple[tuple[int, int], ...],
        spaces_in_indent: int,
        tabs_in_indent: int,
        incomplete: int,
        line_text: str | None,
        /,
    ) -> object: ...

# Code is read as feature_version, a (3, minor) tuple, reads it (strings from (3, 12), lazy
# imports from (3, 15)): by default (None) as Python 3.10, where logicalline-dump reads as the
# newest version the module knows, kNewestFeatureVersion. Pass
# feature_version=sys.version_info[:2] to read as the running interpreter does.
def CreateLogicalLineParser(
    copy_strings: object = True,
    skip_whitespace_lines: object = True,
    remove_comments: object = True,
    include_line_text: object = True,
    *,
    feature_version: tuple[int, int] | None = None,
) -> LogicalLineParser: ...

# The tables of a list of lines in one call. Raises TypeError for anything but a list, or an
# item that is no LogicalLine.
def GetLineTables(lines: list[LogicalLine], /) -> LineTables: ...

# A new capsule named "kLogicalLineFunctionTable" on every call; see logicalline_direct.h.
def GetDirectLogicalLineFunctionTable() -> object: ...
def GetIdForTokenStart(text: str | bytes, /) -> int: ...
def _GetFirstCodeUnit(text: str | bytes, /) -> str: ...

# There is no way back to the built-in construction once a hook is installed.
def SetLogicalCreateFunction(hook: CreateHook, /) -> None: ...

# Empties the bounded tables of token texts and fTokens entries that reads share, and frees the
# released lines' records kept for reuse (for leak checks); they fill again as reading goes on.
def _ReleaseSharedTables() -> None: ...

# The dump tool's output of lines[start:], from token `token` of the first, as text (fields None)
# or JSON records opening with fields, until `piece` tokens are written; returns it with where to
# go on, (text, start, token). Each line written whole is replaced by None.
def _FormatLines(lines: list[LogicalLine | None], fields: str | None, start: int, token: int,
                 piece: int, /) -> tuple[str, int, int]: ...

# The dump tool's summary of a list: how many of its lines have each line type, by the constant
# that their fType gives (only the types that occur).
def _CountLineTypes(lines: list[LogicalLine], /) -> dict[bytes, int]: ...

# The kind of each token of a line, one of the kToken constants each: what a document's token
# table is made of, for tests.
def _TokenKinds(line: LogicalLine, /) -> tuple[int, ...]: ...
