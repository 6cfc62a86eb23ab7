"""Companion of the logicalline module: a dump tool for logical lines, the decoding that it reads
files with, and the location of the C header that declares the module's direct function table."""

import os

__all__ = ["logicalline_include", "source_to_utf8"]

# typing.TYPE_CHECKING, without typing's import, which would cost the tool's start-up more than
# all its own imports: type checkers read any name TYPE_CHECKING so.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from .reading import source_to_utf8


def __getattr__(name):
    # The decoding is imported when first asked for: the package is imported by every run of the
    # tool, and a parallel run's own process reads nothing.
    if name == "source_to_utf8":
        from .reading import source_to_utf8

        return source_to_utf8
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def logicalline_include() -> str:
    """Return the directory that holds logicalline_direct.h, for building host extensions."""
    here = os.path.dirname(os.path.abspath(__file__))
    installed = os.path.join(here, "include")
    if os.path.exists(os.path.join(installed, "logicalline_direct.h")):
        return installed
    # Running from a source checkout: the header sits at the top of the tree.
    return os.path.join(os.path.dirname(os.path.dirname(here)), "include")
