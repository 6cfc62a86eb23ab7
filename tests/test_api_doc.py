"""docs/api.md against the type stub, the module and the companion package: every name in one is
in the others, with the same parameters, and every example of the page runs.

The page names each entry in a heading that is one code span, at level 2 to 4:
    ### `Name(parameters)`             a function; `Class.Name(parameters)` for a method
    ### `Name: type`                   a constant; `Class.Name: type` for an attribute
    ## `class Name`                    a type
or, for a constant with a fixed value, a table row: | `Name` | `type` | `value` |
Parameters are written as the stub has them, without annotations: `a, b=0, /, c, *, d=None`.
Overloads get a heading each. Names that begin with one underscore belong under the heading
"## Private functions", and only they. A new type of the stub needs its own `class` heading
and one for each of its members, which for a struct sequence are its fields; nothing here
changes."""
import ast
import doctest
import inspect
import pathlib
import re
import types

import logicalline
import logicalline_dump

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "docs" / "api.md"
STUB = ROOT / "python" / "logicalline.pyi"
PRIVATE_SECTION = "## Private functions"
HEADING = re.compile(r"^(#{2,4}) `(.+)`$")
TABLE_ROW = re.compile(r"^\| `(\w+)` \| `([^`]+)` \| `([^`]+)` \|")
# What every module object has, which the page need not name.
MODULE_STANDARD = set(dir(types.ModuleType("standard"))) | {"__file__"}
STRUCT_SEQUENCE_STANDARD = {"n_fields", "n_sequence_fields", "n_unnamed_fields", "__match_args__",
                            "__replace__"}


def parameters(arguments, method):
    """The parameter list of a stub function as the page writes it: names, defaults, / and *."""
    for argument in arguments.posonlyargs + arguments.args + arguments.kwonlyargs:
        argument.annotation = None
    for argument in filter(None, (arguments.vararg, arguments.kwarg)):
        argument.annotation = None
    if method:
        (arguments.posonlyargs or arguments.args).pop(0)  # self
    return ast.unparse(arguments)


def declared_type(annotation):
    """A constant's type as the page writes it: the stub's, without Final[...]."""
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "Final":
        annotation = annotation.slice
    return ast.unparse(annotation)


def function_forms(node, prefix, method):
    """name -> form of a stub function: a property is an attribute of its return type."""
    decorators = {ast.unparse(decorator) for decorator in node.decorator_list}
    if "property" in decorators:
        return f"{prefix}{node.name}: {ast.unparse(node.returns)}"
    return f"{prefix}{node.name}({parameters(node.args, method)})"


def stub_entries(stub):
    """{name: {form, ...}} of the stub; overloads give one form each."""
    entries = {}
    add = lambda name, form: entries.setdefault(name, set()).add(form)
    for node in ast.parse(stub.read_text()).body:
        if isinstance(node, ast.AnnAssign):
            add(node.target.id, f"{node.target.id}: {declared_type(node.annotation)}")
        elif isinstance(node, ast.FunctionDef):
            add(node.name, function_forms(node, "", method=False))
        elif isinstance(node, ast.ClassDef):
            add(node.name, f"class {node.name}")
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    add(f"{node.name}.{item.name}", function_forms(item, f"{node.name}.", True))
    return entries


def entry_name(form):
    if form.startswith("class "):
        return form[len("class "):]
    return re.match(r"[\w.]+", form).group()


def page_entries(page):
    """({name: {form, ...}}, {name: value text}, names under the private heading) of the page."""
    entries, values, private, section = {}, {}, set(), None
    for row in page.read_text().splitlines():
        if row.startswith("## "):
            section = row
        heading, cells = HEADING.match(row), TABLE_ROW.match(row)
        if heading:
            form = heading.group(2)
        elif cells:
            name, kind, values[cells.group(1)] = cells.groups()
            form = f"{name}: {kind}"
        else:
            continue
        entries.setdefault(entry_name(form), set()).add(form)
        if section == PRIVATE_SECTION:
            private.add(entry_name(form))
    return entries, values, private


def companion_entries():
    """{name: {form}} of the companion package's public functions, from the functions themselves."""
    entries = {}
    for name in logicalline_dump.__all__:
        signature = inspect.signature(getattr(logicalline_dump, name))
        bare = signature.replace(
            parameters=[p.replace(annotation=inspect.Parameter.empty)
                        for p in signature.parameters.values()],
            return_annotation=inspect.Signature.empty)
        entries[f"logicalline_dump.{name}"] = {f"logicalline_dump.{name}{bare}"}
    return entries


def inherited(kind):
    """What a type has from its base, and a struct sequence as every struct sequence has it:
    the page names a type's own members only."""
    names = set(dir(kind.__base__)) | {"__module__"}
    if issubclass(kind, tuple):
        names |= STRUCT_SEQUENCE_STANDARD
    return names


def runtime_names():
    """Every name that the module and its types have, as the page would name it."""
    names = set(dir(logicalline)) - MODULE_STANDARD
    for kind in {value for value in vars(logicalline).values() if isinstance(value, type)}:
        names |= {f"{kind.__name__}.{name}" for name in set(dir(kind)) - inherited(kind)}
    return names


def is_private(name):
    last = name.rsplit(".", 1)[-1]
    return last.startswith("_") and not last.startswith("__")


def declared_in(name):
    return "logicalline_dump" if name.startswith("logicalline_dump.") else "python/logicalline.pyi"


def problems(page, stub=STUB):
    """What the page lacks, names too many or states otherwise, one line each."""
    documented, values, private = page_entries(page)
    declared = stub_entries(stub) | companion_entries()
    shown = lambda forms: " | ".join(sorted(forms))
    found = [f"docs/api.md lacks {name}; {declared_in(name)} has: {shown(declared[name])}"
             for name in sorted(declared.keys() - documented.keys())]
    found += [f"docs/api.md documents {name}, which neither python/logicalline.pyi nor "
              "logicalline_dump.__all__ has"
              for name in sorted(documented.keys() - declared.keys())]
    found += [f"{name} differs: docs/api.md has {shown(documented[name])}; {declared_in(name)} "
              f"has {shown(declared[name])}" for name in sorted(documented.keys() & declared.keys())
              if documented[name] != declared[name]]
    found += [f"docs/api.md lacks {name}, which the module has at run time"
              for name in sorted(runtime_names() - documented.keys())]
    found += [f"docs/api.md gives {name} the value {values[name]}; the module has "
              f"{getattr(logicalline, name)!r}" for name in sorted(values)
              if name in declared and ast.literal_eval(values[name]) != getattr(logicalline, name)]
    found += [f"docs/api.md lists {name} " + ("outside" if is_private(name) else "under")
              + f" '{PRIVATE_SECTION}'" for name in sorted(documented)
              if is_private(name) != (name in private)]
    return found


def test_page_names_what_the_stub_the_module_and_the_package_have():
    found = problems(PAGE)
    assert not found, "\n".join(found)


def test_page_examples(monkeypatch):
    monkeypatch.chdir(ROOT)  # the examples' child process imports the module as this one does
    result = doctest.testfile(str(PAGE), module_relative=False, optionflags=doctest.ELLIPSIS)
    assert result.attempted > 60 and result.failed == 0

