"""Semantic tokens: the document's token table, relative as the protocol encodes it, under a
legend ordered by the module's token kind constants, so that the table is sent as it is."""
from . import native
from .rpc import RawJSON

TOKEN_TYPES = {"Keyword": "keyword", "Name": "variable", "DefinedName": "function",
               "Number": "number", "String": "string", "Comment": "comment",
               "Operator": "operator", "Other": "other"}


def legend():
    kinds = native.TOKEN_KINDS
    types = ["other"] * (max(kinds.values()) + 1)
    for name, value in kinds.items():
        types[value] = TOKEN_TYPES[name]
    return {"tokenTypes": types, "tokenModifiers": []}


def semantic_tokens(document):
    return RawJSON('{"data":%s}' % document.GetTokenTable(relative=True).tolist())
