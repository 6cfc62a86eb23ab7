import importlib.util

# Opt-in runs that take minutes; the normal suite stays fast.

OPTIONS = [
    ("--exhaustive", "compare token starts on every 3-byte input (about a minute)"),
    ("--full-stdlib", "check every standard library file against the model"),
    ("--huge", "update a text of 2**31 lines (4.3 GB of memory, minutes)"),
]


def pytest_addoption(parser):
    for name, help_text in OPTIONS:
        parser.addoption(name, action="store_true", default=False, help=help_text)
    # pyproject.toml sets pytest-asyncio's loop scope for the language server tests; where the
    # test extras are not installed, the option is known all the same, and those tests skip.
    if importlib.util.find_spec("pytest_asyncio") is None:
        parser.addini("asyncio_default_fixture_loop_scope", "pytest-asyncio's, unused here")
