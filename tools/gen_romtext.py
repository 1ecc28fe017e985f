#!/usr/bin/env python3
"""Generates the firmware's compressed message texts.

Collects every string literal given to OV_COMPRESSED_ROM_TEXT in the
firmware's sources, chooses a word list and the interned strings worth a
reference, builds a canonical Huffman code over single characters, words and
the interned-string escape, and writes:

  romtext.generated.h         one record per distinct text in a read-only
                              pool, and the sorted index the compile-time
                              lookup of OV_COMPRESSED_ROM_TEXT searches;
  romtext_tables.generated.h  the decoding tables (code-length histogram,
                              symbols in code order, word-length histogram,
                              words), included by the decoder only.

Every record is decoded again here and compared with its text. Files are
rewritten only when their content changes. Prints the bytes saved.
"""
import argparse
import collections
import heapq
import os
import re
import sys

ESCAPE_SYMBOL = 1  # followed by an 11-bit interned-string number
QSTR_BITS = 11
WORD_BASE = 128  # symbols WORD_BASE .. WORD_BASE + len(words) - 1 are words
MAX_WORDS = 82  # words occupy the symbols 128 to 209
MIN_WORD, MAX_WORD = 2, 11
MIN_QSTR_REF = 4  # shorter interned strings never pay for the 11-bit reference
MAX_TEXT = 255  # the length byte of a record

SIMPLE_ESCAPES = {
    ord("n"): 10, ord("t"): 9, ord("r"): 13, ord("0"): 0, ord("a"): 7, ord("b"): 8, ord("f"): 12,
    ord("v"): 11, ord("\\"): 92, ord("'"): 39, ord('"'): 34, ord("?"): 63, ord("e"): 27,
}


class LiteralError(Exception):
    pass


def parse_c_literal(src, i):
    """Parses the string literal whose opening quote is at src[i] (bytes).
    Returns (bytes of the literal, index after the closing quote)."""
    assert src[i] == 0x22
    i += 1
    out = bytearray()
    while True:
        if i >= len(src):
            raise LiteralError("unterminated literal")
        c = src[i]
        if c == 0x22:
            return bytes(out), i + 1
        if c == 0x0A:
            raise LiteralError("newline in literal")
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        i += 1
        e = src[i]
        if e in (ord("x"),):
            j = i + 1
            while j < len(src) and chr(src[j]) in "0123456789abcdefABCDEF":
                j += 1
            if j == i + 1:
                raise LiteralError("\\x without digits")
            out.append(int(src[i + 1:j], 16) & 0xFF)
            i = j
        elif ord("0") <= e <= ord("7"):
            j = i
            while j < len(src) and j < i + 3 and ord("0") <= src[j] <= ord("7"):
                j += 1
            out.append(int(src[i:j], 8) & 0xFF)
            i = j
        elif e in (ord("u"), ord("U")):
            n = 4 if e == ord("u") else 8
            cp = int(src[i + 1:i + 1 + n], 16)
            out += chr(cp).encode("utf-8")
            i += 1 + n
        elif e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 1
        else:
            raise LiteralError("unknown escape \\%c" % e)


def skip_space(src, i):
    while i < len(src):
        if src[i] in b" \t\r\n":
            i += 1
        elif src.startswith(b"//", i):
            j = src.find(b"\n", i)
            i = len(src) if j < 0 else j + 1
        elif src.startswith(b"/*", i):
            j = src.find(b"*/", i + 2)
            i = len(src) if j < 0 else j + 2
        else:
            break
    return i


def collect_texts(paths):
    """Every text given as (concatenated) string literals to the macro."""
    texts = {}
    pattern = re.compile(rb"\bOV_COMPRESSED_ROM_TEXT\s*\(")
    for path in paths:
        with open(path, "rb") as f:
            src = f.read()
        for m in pattern.finditer(src):
            i = skip_space(src, m.end())
            parts = []
            try:
                while i < len(src) and src[i] == 0x22:
                    lit, i = parse_c_literal(src, i)
                    parts.append(lit)
                    i = skip_space(src, i)
            except LiteralError as e:
                sys.exit("%s: %s after OV_COMPRESSED_ROM_TEXT" % (path, e))
            if not parts or i >= len(src) or src[i] != 0x29:
                continue  # not a plain literal (the macro's own definition, a parameter)
            text = b"".join(parts)
            texts.setdefault(text, path)
    return texts


def read_qstrs(pools_header):
    """The interned strings of the build, indexed by number."""
    with open(pools_header, "rb") as f:
        src = f.read()
    result = []
    for name in (b"STATIC_STRINGS", b"MAIN_STRINGS"):
        start = src.find(b"#define " + name)
        if start < 0:
            sys.exit("%s: no %s" % (pools_header, name.decode()))
        i = src.find(b"\\", start) + 1
        while True:
            i = skip_space(src, i)
            if i < len(src) and src[i] == 0x22:
                lit, i = parse_c_literal(src, i)
                result.append(lit)
                i = skip_space(src, i)
                if src.startswith(b",", i):
                    i += 1
                i = skip_space(src, i)
                if src.startswith(b"\\", i):
                    i += 1
                    continue
            break
    # Entry 0 of the static pool stands for no string and is never referred to.
    return result


def huffman_lengths(freq):
    """Code length of every symbol; at least 2 bits, as the decoder never
    stops after one bit."""
    if not freq:
        return {}
    if len(freq) == 1:
        return {next(iter(freq)): 2}
    heap = [(w, n, [s]) for n, (s, w) in enumerate(sorted(freq.items()))]
    heapq.heapify(heap)
    depth = {s: 0 for s in freq}
    counter = len(heap)
    while len(heap) > 1:
        w1, _, s1 = heapq.heappop(heap)
        w2, _, s2 = heapq.heappop(heap)
        for s in s1 + s2:
            depth[s] += 1
        heapq.heappush(heap, (w1 + w2, counter, s1 + s2))
        counter += 1
    # Lengthening a code keeps the Kraft sum below 1, so the code stays prefix-free.
    return {s: max(d, 2) for s, d in depth.items()}


def canonical(lengths):
    """Symbols in code order, the code-length histogram and the code of each symbol."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    max_len = max(lengths.values()) if lengths else 1
    hist = [0] * (max_len + 1)
    for s in order:
        hist[lengths[s]] += 1
    codes = {}
    code = 0
    prev_len = order and lengths[order[0]]
    for s in order:
        code <<= lengths[s] - prev_len
        prev_len = lengths[s]
        codes[s] = (code, lengths[s])
        code += 1
    # Table element n counts the codes of n + 1 bits.
    table = [0] + [hist[n + 1] for n in range(1, max_len)]
    return order, table, codes


class Tokeniser:
    def __init__(self, words, qstr_refs):
        self.words = {w: WORD_BASE + i for i, w in enumerate(words)}
        self.by_first = collections.defaultdict(list)
        for w in words:
            self.by_first[w[0]].append(w)
        for lst in self.by_first.values():
            lst.sort(key=len, reverse=True)
        self.qstr_refs = qstr_refs  # text -> qstr number

    def tokens(self, text):
        """Symbols of a text: ('q', number), ('s', symbol)."""
        out = []
        i = 0
        while i < len(text):
            ident = re.match(r"[A-Za-z0-9_]+", text[i:])
            at_start = i == 0 or not re.match(r"[A-Za-z0-9_]", text[i - 1])
            if ident and at_start and ident.group(0) in self.qstr_refs:
                out.append(("q", self.qstr_refs[ident.group(0)]))
                i += len(ident.group(0))
                continue
            for w in self.by_first.get(text[i], ()):
                if text.startswith(w, i):
                    out.append(("s", self.words[w]))
                    i += len(w)
                    break
            else:
                out.append(("s", ord(text[i])))
                i += 1
        return out


def choose(texts, qstrs):
    """The word list and the interned strings referred to."""
    chars = collections.Counter()
    for t in texts:
        chars.update(t)
    total = sum(chars.values()) or 1
    # Bits of an average character under a code of single characters.
    import math
    char_bits = sum(-c * math.log2(c / total) for c in chars.values()) / total if chars else 8

    blocked = {ord(c) for t in texts for c in t if WORD_BASE <= ord(c) < WORD_BASE + MAX_WORDS}
    n_words = min([MAX_WORDS] + [cp - WORD_BASE for cp in blocked])

    runs = collections.Counter()
    for t in texts:
        for m in re.finditer(r"[A-Za-z]+", t):
            w = m.group(0)
            if MIN_WORD <= len(w) <= MAX_WORD:
                runs[w] += 1
    word_bits = 7.0  # a word symbol is one of the rarer symbols
    scored = []
    for w, n in runs.items():
        saving = n * (len(w) * char_bits - word_bits) - 8 * len(w)
        if saving > 0 and n > 1:
            scored.append((saving, w))
    scored.sort(reverse=True)
    words = sorted((w for _, w in scored[:n_words]), key=lambda w: (len(w), w))

    number = {}
    for q, s in enumerate(qstrs):
        if 0 < q < (1 << QSTR_BITS) and len(s) >= MIN_QSTR_REF:
            try:
                number.setdefault(s.decode("utf-8"), q)
            except UnicodeDecodeError:
                pass
    idents = collections.Counter()
    for t in texts:
        for m in re.finditer(r"[A-Za-z0-9_]+", t):
            idents[m.group(0)] += 1
    ref_bits = 6.0 + QSTR_BITS
    word_set = set(words)
    qstr_refs = {}
    for ident, n in idents.items():
        if ident in number and ident not in word_set and len(ident) * char_bits > ref_bits:
            qstr_refs[ident] = number[ident]
    return words, qstr_refs


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.nbits = 0

    def put(self, value, n):
        for k in range(n - 1, -1, -1):
            if self.nbits % 8 == 0:
                self.out.append(0)
            if (value >> k) & 1:
                self.out[-1] |= 0x80 >> (self.nbits % 8)
            self.nbits += 1


def decode(record, table, values, words, qstrs):
    """The decoder of the firmware, for checking the records."""
    length = record[0]
    pos, mask = 1, 0x80

    def bit():
        nonlocal pos, mask
        b = 1 if record[pos] & mask else 0
        mask >>= 1
        if mask == 0:
            pos += 1
            mask = 0x80
        return b

    out = bytearray()

    def put(u):
        if WORD_BASE <= u < WORD_BASE + len(words):
            for ch in words[u - WORD_BASE]:
                put(ord(ch))
        else:
            out.extend(chr(u).encode("utf-8"))

    while len(out) < length:
        bits = max_code = index = n = 0
        while True:
            bits = bits * 2 + bit()
            n += 1
            if bits < max_code:
                break
            max_code = max_code * 2 + table[n]
            index += table[n]
        sym = values[index + bits - max_code]
        if sym == ESCAPE_SYMBOL:
            q = 0
            for _ in range(QSTR_BITS):
                q = q * 2 + bit()
            out.extend(qstrs[q])
        else:
            put(sym)
    return bytes(out)


def c_bytes(data):
    return ", ".join("0x%02x" % b for b in data)


def c_string(data):
    out = []
    for b in data:
        c = chr(b)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif 32 <= b < 127 and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sources", required=True, help="file with the source paths, separated by ';'")
    ap.add_argument("--qstr-pools", required=True, help="the generated interned-string pools header")
    ap.add_argument("--out-dir", required=True)
    args = ap.parse_args()

    with open(args.sources, encoding="utf-8") as f:
        paths = sorted(p.strip() for p in f.read().split(";") if p.strip())
    raw = collect_texts(paths)
    qstrs = read_qstrs(args.qstr_pools)

    texts = []
    for data, path in sorted(raw.items()):
        try:
            t = data.decode("utf-8")
        except UnicodeDecodeError:
            sys.exit("%s: message text %r is not valid UTF-8" % (path, data))
        if len(data) > MAX_TEXT:
            sys.exit("%s: message text of %d bytes; at most %d fit a record: %r" % (path, len(data), MAX_TEXT, t))
        for c in t:
            if ord(c) in (0, ESCAPE_SYMBOL) or ord(c) > 0xFF:
                sys.exit("%s: character U+%04X cannot be stored in a message text: %r" % (path, ord(c), t))
        texts.append((data, t))

    words, qstr_refs = choose([t for _, t in texts], qstrs)
    for _, t in texts:
        for c in t:
            if WORD_BASE <= ord(c) < WORD_BASE + len(words):
                sys.exit("character U+%04X collides with the word symbols: %r" % (ord(c), t))
    tok = Tokeniser(words, qstr_refs)

    tokens = [tok.tokens(t) for _, t in texts]
    freq = collections.Counter()
    for ts in tokens:
        for kind, v in ts:
            freq[ESCAPE_SYMBOL if kind == "q" else v] += 1
    lengths = huffman_lengths(freq)
    values, table, codes = canonical(lengths)

    records = []
    for (data, t), ts in zip(texts, tokens):
        w = BitWriter()
        for kind, v in ts:
            if kind == "q":
                w.put(*codes[ESCAPE_SYMBOL])
                w.put(v, QSTR_BITS)
            else:
                w.put(*codes[v])
        rec = bytes([len(data)]) + bytes(w.out)
        if decode(rec, table, values, words, qstrs) != data:
            sys.exit("internal error: the record of %r does not decode to its text" % t)
        records.append(rec)

    wlencount = [0] * (MAX_WORD - MIN_WORD + 1)
    for wd in words:
        wlencount[len(wd) - MIN_WORD] += 1
    while wlencount and wlencount[-1] == 0:
        wlencount.pop()
    words_blob = "".join(words).encode("ascii")

    note = ("Generated by tools/gen_romtext.py from the OV_COMPRESSED_ROM_TEXT texts of the firmware sources "
            "and the interned strings of this build; do not edit.")
    pool = bytearray()
    index = []
    for (data, _), rec in zip(texts, records):
        index.append((data, len(pool)))
        pool += rec
    if not pool:
        pool = bytearray([0])
    lines = ["// " + note, "#pragma once", "",
             "// The records, one after the other: the expanded length, then the code bits.",
             "inline constexpr compressed_string ov_romtext_pool[] = {"]
    for k in range(0, len(pool), 16):
        lines.append("    " + ", ".join("{0x%02x}" % b for b in pool[k:k + 16]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("// Every text with its record, sorted by the bytes of the text.")
    lines.append("inline constexpr ov_romtext_entry_t ov_romtext_index[] = {")
    for data, off in index:
        lines.append("    {%s, %d, %d}," % (c_string(data), len(data), off))
    if not index:
        lines.append('    {"", 0, 0},')
    lines.append("};")
    lines.append("inline constexpr size_t ov_romtext_count = %d;" % len(index))
    write_if_changed(os.path.join(args.out_dir, "romtext.generated.h"), "\n".join(lines) + "\n")

    tables = ["// " + note, "#pragma once", "",
              "// Element n counts the codes of n + 1 bits; element 0 is never read.",
              "constexpr uint8_t romtext_lengths[] = {%s};" % ", ".join(str(n) for n in table),
              "// The symbols in code order.",
              "constexpr uint8_t romtext_values[] = {%s};" % (", ".join(str(v) for v in values) or "0"),
              "// Element k counts the words of k + %d bytes." % MIN_WORD,
              "constexpr uint8_t romtext_wlencount[] = {%s};" % (", ".join(str(n) for n in wlencount) or "0"),
              "constexpr size_t romtext_wlencount_len = %d;" % len(wlencount),
              "// The words, shortest first, without separators.",
              "constexpr char romtext_words[] = %s;" % c_string(words_blob),
              "constexpr unsigned romtext_word_count = %d;" % len(words),
              "constexpr unsigned romtext_qstr_bits = %d;" % QSTR_BITS]
    write_if_changed(os.path.join(args.out_dir, "romtext_tables.generated.h"), "\n".join(tables) + "\n")

    plain = sum(len(d) + 1 for d, _ in texts)
    table_bytes = len(table) + len(values) + len(wlencount) + len(words_blob)
    packed = sum(len(r) for r in records)
    print("romtext: %d texts, %d bytes as plain strings, %d bytes compressed + %d bytes of tables "
          "(%d words, %d interned-string references): %d bytes saved"
          % (len(texts), plain, packed, table_bytes, len(words), len(qstr_refs), plain - packed - table_bytes))


if __name__ == "__main__":
    main()
