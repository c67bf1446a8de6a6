#!/usr/bin/env python3
"""Builds the packed reading table of the Chinese characters U+4E00..U+9FBE from the Unihan readings.

Each character gets up to three toneless readings, packed as 10-bit syllable numbers (bits 0-9 the
first reading, 10-19 the second, 20-29 the third). The first reading is the customary one (kMandarin);
further distinct readings follow from the frequency list (kHanyuPinlu) and the dictionaries
(kXHC1983, kTGHZ2013, kHanyuPinyin), in that order. Readings outside the syllable list (m, n, ng, ...)
are left out.

usage: make_pinyin_table.py <syllables.txt> <Unihan_Readings.txt[.bz2] | Unihan.zip> <output.cpp>
"""
import bz2
import io
import os
import re
import sys
import unicodedata
import zipfile

FIRST, LAST = 0x4E00, 0x9FBE
SOURCES = ["kMandarin", "kHanyuPinlu", "kXHC1983", "kTGHZ2013", "kHanyuPinyin"]


def read_syllables(path):
    with open(path, encoding="utf-8") as f:
        syllables = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    if syllables != sorted(syllables) or len(set(syllables)) != len(syllables) or len(syllables) >= 1023:
        sys.exit("syllable list must be unique, sorted and shorter than 1023 entries")
    return syllables


def open_readings(path):
    if path.endswith(".zip"):
        archive = zipfile.ZipFile(path)
        return io.TextIOWrapper(archive.open("Unihan_Readings.txt"), encoding="utf-8")
    if path.endswith(".bz2"):
        return io.TextIOWrapper(bz2.open(path), encoding="utf-8")
    return open(path, encoding="utf-8")


def toneless(reading):
    out = []
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == "\u0308":  # diaeresis: u-umlaut is written v
            if out and out[-1] == "u":
                out[-1] = "v"
        elif not unicodedata.combining(ch):
            out.append(ch)
    return "".join(out)


def readings_of(field, value):
    if field == "kMandarin":
        return value.split()
    if field == "kHanyuPinlu":
        return [re.sub(r"\(.*\)$", "", item) for item in value.split()]
    found = []
    for item in value.split():  # location:reading[,reading...]
        found.extend(item.split(":", 1)[-1].split(","))
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    syllables = read_syllables(sys.argv[1])
    number = {s: i + 1 for i, s in enumerate(syllables)}

    fields = {}  # code point -> {field: value}
    with open_readings(sys.argv[2]) as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            cp = int(code[2:], 16)
            if FIRST <= cp <= LAST and field in SOURCES:
                fields.setdefault(cp, {})[field] = value

    table = []
    for cp in range(FIRST, LAST + 1):
        chosen = []
        for field in SOURCES:
            for reading in readings_of(field, fields.get(cp, {}).get(field, "")):
                n = number.get(toneless(reading))
                if n and n not in chosen and len(chosen) < 3:
                    chosen.append(n)
        entry = 0
        for slot, n in enumerate(chosen):
            entry |= n << (10 * slot)
        table.append(entry)

    lines = [
        "// Generated at build time from the Unihan readings; do not edit.",
        '#include "utils/pinyin/PinyinTable.h"',
        "",
        "namespace pinyin_data {",
        "",
        "const int kSyllableCount = %d;" % len(syllables),
        "",
        "const char* const kSyllables[%d] = {" % (len(syllables) + 1),
        '    "",',
    ]
    for i in range(0, len(syllables), 10):
        lines.append("    " + " ".join('"%s",' % s for s in syllables[i:i + 10]))
    lines += ["};", "", "const uint32_t kReadings[%d] = {" % len(table)]
    for i in range(0, len(table), 12):
        lines.append("    " + " ".join("0x%x," % e for e in table[i:i + 12]))
    lines += ["};", "", "}  // namespace pinyin_data", ""]

    tmp = sys.argv[3] + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("\n".join(lines))
    os.replace(tmp, sys.argv[3])


if __name__ == "__main__":
    main()
