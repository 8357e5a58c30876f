#!/usr/bin/python3
"""Checks that one target's build of the blocks' code holds no fused multiply-add.

usage: no_fused_multiply_add.py ISA DISASSEMBLER BUILD_FOLDER

The physics gives the same bits on every target only while each multiply and each add round on
their own. Where a target has an instruction that fuses the two into one rounding, the compiler
uses it unless told not to (-ffp-contract=off): on arm64 it always has one, on x86-64 only when
built for processors with FMA. So the blocks library's object files in BUILD_FOLDER are
disassembled with DISASSEMBLER (objdump for the target) and searched for the fused instructions
of ISA, x86-64 or arm64; any one found fails, with the functions it is in.
"""

import glob
import os
import re
import subprocess
import sys

FUSED = {
    # FMA3 and FMA4, scalar and packed
    "x86-64": re.compile(r"\bv?f(n?madd|n?msub|maddsub|msubadd)\w*\b"),
    # scalar (fmadd, fmsub, fnmadd, fnmsub) and vector (fmla, fmls)
    "arm64": re.compile(r"\b(fn?madd|fn?msub|fmla|fmls)\b"),
}
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def fused_instructions(disassembler, isa, path):
    """[(function, instruction line)] of the fused ones in an object file."""
    listing = subprocess.run([disassembler, "--disassemble", "--demangle", "--no-show-raw-insn", path],
                             capture_output=True, text=True, check=True).stdout
    found, function = [], "?"
    for line in listing.splitlines():
        named = FUNCTION.match(line)
        if named:
            function = named.group(1)
        elif "\t" in line:
            instruction = line.split("\t", 1)[1].strip()
            if FUSED[isa].match(instruction):
                found.append((function, instruction))
    return found


def main():
    isa, disassembler, build = sys.argv[1:4]
    objects = sorted(glob.glob(os.path.join(build, "CMakeFiles", "blocks.dir", "src", "blocks", "*.o"))
                     + glob.glob(os.path.join(build, "CMakeFiles", "blocks.dir", "src", "blocks", "*.obj")))
    if not objects:
        sys.exit(f"no object files of the blocks library in {build}: is it built?")
    failed = False
    for path in objects:
        found = fused_instructions(disassembler, isa, path)
        print(f"{os.path.basename(path)}: {len(found)} fused multiply-adds")
        for function, instruction in found:
            print(f"  in {function}: {instruction}")
        failed = failed or bool(found)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
