"""Fails when a C++ file includes a folder that it may not reach.

The floors, in the order data flows: core -> tokenizer -> assembly -> lines -> lists -> module.
A floor includes only itself and the floors before it. formats/ is a room beside lists/: it
turns line records into text, so it reaches core/ and lines/ and nothing else. The module layer
is only the Python surface: it reads, updates and numbers lists through the lists/ floor's own
headers, never the reader, the token list or the numbering's tables beneath them. The public
header in include/ may be used by the module layer only.

Within the floors, no concept (a .h and its .cpp) reaches itself again through the includes of
others: each can be read knowing only what it includes.

    python3 tools/check_layers.py [ROOT]
"""
import collections
import pathlib
import re
import sys

FLOORS = ["core", "tokenizer", "assembly", "lines", "lists", "module"]
# Each folder and the folders it may include, its own among them.
ALLOWED = {floor: set(FLOORS[:index + 1]) for index, floor in enumerate(FLOORS)}
ALLOWED["formats"] = {"core", "lines", "formats"}
ALLOWED["module"].add("formats")
PUBLIC_HEADERS = {"logicalline_direct.h": {"module"}}
BELOW_THE_SURFACE = {"assembly/line_builder.h", "assembly/reading_state.h",
                     "assembly/source_reader.h", "assembly/token_list.h", "lists/numbering.h",
                     "lines/shift_table.h", "lines/kept_text.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def violations(root):
    for folder, allowed in ALLOWED.items():
        for path in sorted((root / folder).glob("*.[ch]*")):
            for target in INCLUDE.findall(path.read_text()):
                reached = target.split("/")[0] if "/" in target else None
                if reached in ALLOWED:
                    if reached not in allowed:
                        yield f"{path.relative_to(root)} includes {target}, out of its reach"
                    elif folder == "module" and target in BELOW_THE_SURFACE:
                        yield (f"{path.relative_to(root)} includes {target}: the surface reads, "
                               "updates and numbers lists through the lists/ headers")
                elif target in PUBLIC_HEADERS:
                    if folder not in PUBLIC_HEADERS[target]:
                        yield f"{path.relative_to(root)} includes {target}, the module's own"
                else:
                    yield f"{path.relative_to(root)} includes {target}, which is in no layer"


def concept_includes(root):
    """Each concept, folder/name, with the concepts its header and source include."""
    reaches = collections.defaultdict(set)
    for folder in ALLOWED:
        for path in sorted((root / folder).glob("*.[ch]*")):
            concept = f"{folder}/{path.stem}"
            reaches[concept]
            for target in INCLUDE.findall(path.read_text()):
                if "/" in target and target.split("/")[0] in ALLOWED:
                    included = target.rsplit(".", 1)[0]
                    if included != concept:
                        reaches[concept].add(included)
    return reaches


def circles(root):
    """The sets of concepts that reach one another, each a circle of two or more."""
    reaches = concept_includes(root)
    order, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(concept):  # Tarjan's strongly connected components, iteratively deep enough
        order[concept] = low[concept] = len(order)
        stack.append(concept)
        on_stack.add(concept)
        for other in sorted(reaches.get(concept, ())):
            if other not in order:
                visit(other)
                low[concept] = min(low[concept], low[other])
            elif other in on_stack:
                low[concept] = min(low[concept], order[other])
        if low[concept] == order[concept]:
            members = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                members.append(member)
                if member == concept:
                    break
            if len(members) > 1:
                found.append(sorted(members))

    for concept in sorted(reaches):
        if concept not in order:
            visit(concept)
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    found = list(violations(root.resolve()))
    found += [f"a circle of includes: {' -> '.join(members)}" for members in circles(root.resolve())]
    for line in found:
        print(line)
    print(f"layers: {len(found)} violation(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
