"""logicalline-lsp: a language server on the logicalline module, over stdio.

It gives the outline (documentSymbol), folding ranges, semantic tokens and workspace symbols of
Python source, and keeps each open document in the module's own editable text."""
from .server import main

__all__ = ["main"]
