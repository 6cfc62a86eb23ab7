"""Runs logicalline-lsp as the tests drive it: on the module's own document where the module has
one, else on the document model, which stands for it through the server's one seam."""
import os
import sys

import logicalline

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from logicalline_lsp import native, server  # noqa: E402

if not hasattr(logicalline.LogicalLineParser, "OpenDocument"):
    import document_model as model

    native.open_document = lambda data, encoding, options: model.ModelDocument(
        data, encoding, **options)
    native.line_tables = model.model_line_tables
    native.token_end = lambda document, line, index: document.TokenEnd(line, index)
    native.name_index = model.name_index
    native.token_kinds = lambda: dict(model.KIND)

if __name__ == "__main__":
    server.main()
