"""Checks that a built module loads no library but the C library: no C++ runtime, no maths or
unwinding library. Each library that a module names is loaded, and costs, at every import.

    python3 tools/check_needed.py PATH ...

Each PATH is a module (.so) or a wheel, whose modules are checked. Reads the ELF file itself, of
any machine and byte order, so that a wheel built for another machine is checked here too.
"""
import struct
import sys
import zipfile

# The C library of glibc and of musl; nothing else may be named.
ALLOWED = ("libc.so.", "libc.musl-")
DT_NEEDED, DT_STRTAB = 1, 5
PT_LOAD, PT_DYNAMIC = 1, 2


def needed(data):
    """The names in the DT_NEEDED entries of the ELF shared object `data`."""
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    header = struct.Struct(order + ("QQQIHHHHHH" if wide else "IIIIHHHHHH"))
    phoff, _, _, _, phentsize, phnum = header.unpack_from(data, 24)[1:7]
    segment = struct.Struct(order + ("IIQQQQQQ" if wide else "IIIIIIII"))
    segments = []
    for i in range(phnum):
        fields = segment.unpack_from(data, phoff + i * phentsize)
        if wide:
            kind, _, offset, vaddr, _, size = fields[:6]
        else:
            kind, offset, vaddr, _, size = fields[:5]
        segments.append((kind, offset, vaddr, size))
    dynamic = next((offset, size) for kind, offset, _, size in segments if kind == PT_DYNAMIC)
    entry = struct.Struct(order + ("qQ" if wide else "iI"))
    entries = [entry.unpack_from(data, dynamic[0] + at)
               for at in range(0, dynamic[1], entry.size)]
    strtab = next(value for tag, value in entries if tag == DT_STRTAB)
    # DT_STRTAB is an address: find the loaded segment that holds it.
    base = next(offset + strtab - vaddr for kind, offset, vaddr, size in segments
                if kind == PT_LOAD and vaddr <= strtab < vaddr + size)
    return [data[base + value:data.index(b"\0", base + value)].decode()
            for tag, value in entries if tag == DT_NEEDED]


def modules(path):
    """(name, bytes) of each module at `path`: the file itself, or the modules in a wheel."""
    if path.endswith(".whl"):
        with zipfile.ZipFile(path) as wheel:
            return [(f"{path}:{name}", wheel.read(name)) for name in wheel.namelist()
                    if name.endswith(".so")]
    with open(path, "rb") as handle:
        return [(path, handle.read())]


def main(paths):
    failed = False
    for path in paths:
        found = modules(path)
        if not found:
            print(f"{path}: no module in it", file=sys.stderr)
            failed = True
        for name, data in found:
            names = needed(data)
            extra = [library for library in names if not library.startswith(ALLOWED)]
            print(f"{name}: needs {', '.join(names) or 'nothing'}")
            if extra:
                print(f"{name}: needs more than the C library: {', '.join(extra)}",
                      file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
