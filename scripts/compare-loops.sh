#!/bin/sh
# Compares the codec's functions in two release builds instruction by instruction:
#   scripts/compare-loops.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [-v] [FUNCTION...]
# Each build dir is a configured and built tree (cmake --preset release); the objects of its
# zorvix_codec target are disassembled (objdump -d -r, no raw bytes), addresses dropped, branch
# targets inside a function replaced by the index of the instruction they reach, and calls and
# data references named by their relocation's symbol, so that only the instructions themselves
# are compared. Functions are matched by name with namespaces and clone suffixes dropped (the
# codec has moved between namespaces and files). Without FUNCTION names the hot loops are
# compared; -v prints a diff for each function that differs. Exit status 1 when one differs;
# a function inlined into its callers on one side is listed as "only before" or "only after".
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [-v] [FUNCTION...]" >&2
    exit 2
fi
before=$1
after=$2
shift 2
objdump=${OBJDUMP:-objdump}

objects() {
    found=$(find "$1" -path '*CMakeFiles/zorvix_codec.dir/*.o' | sort)
    if [ -z "$found" ]; then
        echo "$0: no zorvix_codec objects under $1" >&2
        exit 2
    fi
    echo "$found" | tr '\n' ':'
}

before_objects=$(objects "$before")
after_objects=$(objects "$after")
OBJDUMP=$objdump exec python3 - "$before_objects" "$after_objects" "$@" <<'EOF'
import difflib
import os
import re
import subprocess
import sys

OBJDUMP = os.environ.get("OBJDUMP", "objdump")

HOT = [
    # the one-chain decode: the entry that picks the variant, and the variants
    "Decoder::decode", "Decoder::decodeBaseline", "Decoder::decodeBmi2",
    # the lanes
    "Decoder::decodeRunsBaseline", "Decoder::decodeRunsBmi2",
    "Decoder::countRunsBaseline", "Decoder::countRunsBmi2",
    "Decoder::decodeSpansBaseline", "Decoder::decodeSpansBmi2",
    "Decoder::decodeSpan", "Decoder::decodeSpanBmi2",
    "Decoder::decodeRuns", "Decoder::countRuns", "Decoder::decodeSpans",
    # the one-code steps and the counting loop
    "Decoder::countTo", "Decoder::finishSpan",
    "Decoder::stepLength", "Decoder::stepMulti", "Decoder::stepSymbol",
    "Decoder::walkFrom", "Decoder::special",
    # the tables
    "Decoder::fillSingle", "Decoder::classify",
    # the coder
    "writeShortCodes", "writeShortCodesBmi2", "countBytes",
]

def short(name):
    """A symbol without namespaces, parameters or clone suffixes."""
    name = re.sub(r"\[clone [^]]*\]", "", name).strip()
    name = name.replace("(anonymous namespace)::", "")
    name = re.sub(r"^huffman::(detail::)?", "", name)
    name = re.sub(r"^bmi2::(\w+)", r"\1Bmi2", name)  # a variant in a namespace of its own
    # drop the parameter list (the last balanced (...) before an optional " const")
    depth = 0
    for i, c in enumerate(name):
        if c == "(" and depth == 0 and i > 0 and name[i - 1] not in ":<":
            return name[:i]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
    return name

def symbol(text):
    text = re.sub(r"\[clone [^]]*\]", "", text).strip()
    text = text.replace("(anonymous namespace)::", "")
    text = text.replace("huffman::detail::", "huffman::")
    # a section-relative reference (constants, jump tables) keeps its section only
    text = re.sub(r"^(\.[A-Za-z0-9_.]+)[+-]0x[0-9a-f]+$", r"\1", text)
    if text.startswith("const "):
        return text
    text = re.sub(r"-0x4$", "", text)
    if "(" in text and not text.startswith("."):
        text = short(text)  # a function: by its name, as the functions compared are
    return text

def run(*args):
    return subprocess.run([OBJDUMP, *args], check=True, capture_output=True, text=True).stdout

def constants(obj):
    """{local label: its bytes in hex}: GCC numbers its constants per file, so they are compared
    by content (a string up to its NUL, a constant of a .cstN section its N bytes)."""
    labels = {}
    for line in run("-t", obj).splitlines():
        m = re.match(r"^([0-9a-f]+) l\s+(\S+)\s+[0-9a-f]+ (\.LC\d+)$", line)
        if m:
            labels[m.group(3)] = (m.group(2), int(m.group(1), 16))
    contents = {}
    for section in {s for s, _ in labels.values()}:
        data = bytearray()
        for line in run("-s", "-j", section, obj).splitlines():
            m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ){1,4})", line)
            if m:
                data += bytes.fromhex(m.group(2).replace(" ", ""))
        contents[section] = bytes(data)
    result = {}
    for label, (section, offset) in labels.items():
        data = contents[section][offset:]
        m = re.search(r"\.cst(\d+)$", section)
        if m:
            data = data[: int(m.group(1))]
        elif ".str" in section:
            data = data[: data.find(0) + 1]
        else:
            data = data[:16]
        result[label] = data.hex()
    return result

def parse(objects):
    """{full name: [(address, instruction, relocation or None)]}, cold parts kept apart."""
    functions = {}
    head = re.compile(r"^[0-9a-f]+ <(.*)>:$")
    insn = re.compile(r"^\s+([0-9a-f]+):\t(.*)$")
    reloc = re.compile(r"^\s+[0-9a-f]+: (R_\S+)\s+(.*)$")
    for obj in objects.split(":"):
        if not obj:
            continue
        labels = constants(obj)
        current = None
        for line in run("-d", "-r", "-C", "--no-show-raw-insn", obj).splitlines():
            m = head.match(line)
            if m:
                current = functions.setdefault(m.group(1), [])
                continue
            if current is None:
                continue
            m = reloc.match(line)
            if m and current:
                address, text, _ = current[-1]
                target = m.group(2)
                c = re.match(r"^(\.LC\d+)([+-]0x[0-9a-f]+)?$", target)
                if c and c.group(1) in labels:
                    target = "const " + labels[c.group(1)] + (c.group(2) or "")
                current[-1] = (address, text, symbol(target))
                continue
            m = insn.match(line)
            if m:
                current.append((int(m.group(1), 16), m.group(2), None))
    return functions

def normalise(code, name=None):
    """The instructions as text, with a line "Lk:" before each one a branch of the function
    reaches, numbered in address order, so that an instruction more or less elsewhere does not
    renumber the branches that have not changed."""
    starts = {address for address, _, _ in code}
    lines = []
    targets = set()
    for address, text, rel in code:
        text = re.sub(r"\s+", " ", text).strip()
        text = re.sub(r" +#.*$", "", text)  # objdump's address comments
        m = re.match(r"^((?:bnd |notrack )?(?:j[a-z]+|call|jmp|loop[a-z]*|xbegin))\s+([0-9a-f]+) <(.*)>$", text)
        target = None
        if m:
            where = int(m.group(2), 16)
            if m.group(1) == "call" and (rel == name or (rel is None and code and where == code[0][0])):
                text = "call <itself>"  # a recursive call, by relocation or straight to its start
            elif rel is not None:
                text = f"{m.group(1)} <{rel}>"
            elif where in starts:
                target = where
                targets.add(where)
                text = m.group(1)
            else:
                text = f"{m.group(1)} <{symbol(m.group(3))}>"
        elif rel is not None:
            text = f"{text} <{rel}>"
        lines.append((address, text, target))
    # padding up to the next function's alignment is not part of this one
    while lines and lines[-1][0] not in targets and re.match(r"^(nop|xchg %ax,%ax|data16|cs nop|int3)", lines[-1][1]):
        lines.pop()
    label = {address: f"L{k}" for k, address in enumerate(sorted(targets))}
    out = []
    for address, text, target in lines:
        if address in label:
            out.append(label[address] + ":")
        out.append(f"{text} {label[target]}" if target is not None else text)
    return out


def instructions(lines):
    return sum(1 for line in lines if not line.endswith(":"))


def grouped(functions):
    """{short name: {'': code, '.cold': code}} for each function of the objects."""
    result = {}
    for name, code in functions.items():
        part = ".cold" if "[clone .cold]" in name else ""
        key = short(name)
        if "[clone .localalias]" in name:
            continue  # the same code as the global symbol
        if "[clone .constprop" in name or "[clone .isra" in name:
            key += " (specialised)"
        result.setdefault(key, {})[part] = code
    return result

def main():
    before = grouped(parse(sys.argv[1]))
    after = grouped(parse(sys.argv[2]))
    args = sys.argv[3:]
    verbose = "-v" in args
    names = [a for a in args if a != "-v"] or HOT
    differ = False
    width = max(len(n) for n in names)
    print(f"{'function':<{width}}  {'before':>7}  {'after':>7}  result")
    for name in names:
        if name not in before and name not in after:
            print(f"{name:<{width}}  {'-':>7}  {'-':>7}  in neither")
            continue
        if name not in before or name not in after:
            # inlined into its callers on one side: nothing to compare it with
            side = before if name in before else after
            count = instructions(normalise(side[name].get("", [])))
            b, a = (count, "-") if name in before else ("-", count)
            print(f"{name:<{width}}  {b:>7}  {a:>7}  only {'before' if name in before else 'after'}")
            continue
        results = []
        diffs = []
        counts = None
        for part in ("", ".cold"):
            a = normalise(before[name].get(part, []), name)
            b = normalise(after[name].get(part, []), name)
            if not part:
                counts = (instructions(a), instructions(b))
            if a == b:
                continue
            differ = True
            hunks = sum(1 for op in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes()
                        if op[0] != "equal")
            results.append(f"{'cold part ' if part else ''}DIFFERS in {hunks} places")
            if verbose:
                diffs += ["    " + line for line in difflib.unified_diff(
                    a, b, f"before {name}{part}", f"after {name}{part}", n=2, lineterm="")]
        print(f"{name:<{width}}  {counts[0]:>7}  {counts[1]:>7}  {'; '.join(results) or 'identical'}")
        for line in diffs:
            print(line)
    return 1 if differ else 0


sys.exit(main())
EOF
