"""Fails when a C++ file includes a folder that it may not reach.

The floors, in the order data flows: core -> tokenizer -> assembly -> lines -> lists -> module.
A floor includes only itself and the floors before it. formats/ is a room beside lists/: it
turns line records into text, so it reaches core/ and lines/ and nothing else. The module layer
is only the Python surface: it reads, updates and numbers lists through the lists/ floor's own
headers, never the reader, the token list or the numbering's tables beneath them. The public
header in include/ may be used by the module layer only.

    python3 tools/check_layers.py [ROOT]
"""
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


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    found = list(violations(root.resolve()))
    for line in found:
        print(line)
    print(f"layers: {len(found)} violation(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
