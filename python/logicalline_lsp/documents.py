"""An open document as the server keeps it: the module's document, edited in place, for as long
as the client's text reads; from an edit that the module refuses (a NUL byte typed, a position
inside a character) until the text reads again, the client's text kept in Python beside the
module's document, which stays at the last text that read and answers meanwhile."""
from . import native
from .client_text import ClientText

LAST_COLUMN = 2**31 - 1  # the document takes a column past a line's end, of any size, as its end


def text_bytes(text):
    # A lone surrogate that a client let through is one character to it: one "?" here.
    return text.encode("utf-8", "replace")


class Document:
    def __init__(self, text, unit):
        self.unit = unit
        self.document = None  # the module's document, at the last text that read
        self.pending = None  # the client's text while it does not read, else None
        self.refusal = None  # why it does not
        self._replace(text)

    def _replace(self, text):
        try:
            self.document = native.open_document(text_bytes(text), self.unit)
        except native.READ_ERRORS as error:
            self.pending, self.refusal = ClientText(text, self.unit), error
        else:
            self.pending = self.refusal = None

    def _place(self, position):
        """(line, column) for the module's document; a line past the last is the text's end."""
        line = position["line"]
        if line >= self.document.fLineCount:
            return self.document.fLineCount - 1, LAST_COLUMN
        return line, position["character"]

    def apply(self, changes):
        """Applies the changes of one didChange notification, in order. Returns True when the
        text reads again after it did not, False when it stopped reading, else None."""
        was_pending = self.pending is not None
        for change in changes:
            if "range" not in change:
                self._replace(change["text"])
            elif self.pending is None:
                self._edit(change)
            else:
                self.pending.edit(change["range"]["start"], change["range"]["end"],
                                  change["text"])
        if self.pending is not None:
            self._reopen()
        if was_pending != (self.pending is not None):
            return was_pending
        return None

    def _edit(self, change):
        start, end = change["range"]["start"], change["range"]["end"]
        try:
            self.document.Edit(*self._place(start), *self._place(end),
                               text_bytes(change["text"]))
        except native.READ_ERRORS as error:  # the document is as it was: go on in Python
            # The document's text is the client's, encoded by text_bytes: UTF-8 throughout.
            self.pending = ClientText(self.document.GetText().decode("utf-8", "replace"),
                                      self.unit)
            self.refusal = error
            self.pending.edit(start, end, change["text"])

    def _reopen(self):
        text = self.pending.text()
        if "\0" not in text:  # what most refusals are: no use reading until it has gone
            self._replace(text)
