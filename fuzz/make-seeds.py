#!/usr/bin/env python3
"""Writes the binary seeds of fuzz/corpus (the text seeds are plain files
there). Run it again after changing an input format; the files it writes are
committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- pe_reader: a small PE32+ image with one .rsrc section holding a version
# resource (US English, with a string table and a translation) ------------------

def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def node(key, value=b"", text=False, children=(), value_units=None):
    head_len = 6
    body = pad4(b"\0" * head_len + utf16(key))
    if value:
        body = pad4(body + value)
    for child in children:
        body = pad4(body + child)
    length = len(body)
    # Trailing padding is not part of a node's length.
    unpadded = len(body)
    vlen = value_units if value_units is not None else (len(value) // 2 if text else len(value))
    return struct.pack("<HHH", unpadded, vlen, 1 if text else 0) + body[6:]


def string(key, text):
    return node(key, utf16(text), text=True)


def version_block(major, minor, table, name, product):
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, (major << 16) | minor, 0, (major << 16) | minor, 0,
                        0x3F, 0, 0x40004, 2, 0, 0, 0)
    strings = node("StringFileInfo", text=True, children=[
        node(table, text=True, children=[string("ProductName", name), string("ProductVersion", product)])])
    lang, cp = int(table[:4], 16), int(table[4:], 16)
    var = node("VarFileInfo", text=True, children=[node("Translation", struct.pack("<HH", lang, cp))])
    return node("VS_VERSION_INFO", fixed, children=[strings, var])


def resource_section(rva, languages):
    """Root (type 16) -> name 1 -> the languages, each a data entry."""
    dirs = bytearray()
    def directory(entries):
        return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, len(entries))
    # Layout: root at 0, name dir at 0x18, language dir at 0x30, data entries after.
    root = directory([16]) + struct.pack("<II", 16, 0x80000000 | 0x18)
    name = directory([1]) + struct.pack("<II", 1, 0x80000000 | 0x30)
    lang_dir_size = 16 + 8 * len(languages)
    data_entries_at = 0x30 + lang_dir_size
    blocks_at = data_entries_at + 16 * len(languages)
    lang = directory(languages)
    data_entries = b""
    blocks = b""
    for i, (lang_id, block) in enumerate(languages):
        lang += struct.pack("<II", lang_id, data_entries_at + 16 * i)
        data_entries += struct.pack("<IIII", rva + blocks_at + len(blocks), len(block), 1200, 0)
        blocks = pad4(blocks + block)
    out = root + name + lang + data_entries + blocks
    assert len(root) == 0x18 and len(root + name) == 0x30
    return out


def pe(languages):
    file_align, sect_align = 0x200, 0x1000
    rsrc_rva = 0x1000
    rsrc = resource_section(rsrc_rva, languages)
    raw_size = (len(rsrc) + file_align - 1) // file_align * file_align
    headers = bytearray(0x200)
    headers[0:2] = b"MZ"
    struct.pack_into("<I", headers, 0x3C, 0x80)
    headers[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", headers, 0x84, 0x8664, 1, 0, 0, 0, 240, 0x2022)
    opt = 0x98
    struct.pack_into("<HBBIIIII", headers, opt, 0x20B, 14, 0, 0, 0, 0, 0, 0)
    struct.pack_into("<Q", headers, opt + 24, 0x180000000)
    struct.pack_into("<II", headers, opt + 32, sect_align, file_align)
    struct.pack_into("<I", headers, opt + 56, rsrc_rva + (len(rsrc) + sect_align - 1) // sect_align * sect_align)
    struct.pack_into("<I", headers, opt + 60, 0x200)
    struct.pack_into("<H", headers, opt + 68, 3)
    struct.pack_into("<I", headers, opt + 108, 16)
    struct.pack_into("<II", headers, opt + 112 + 2 * 8, rsrc_rva, len(rsrc))
    table = opt + 240
    headers[table:table + 8] = b".rsrc\0\0\0"
    struct.pack_into("<IIIIIIHHI", headers, table + 8, len(rsrc), rsrc_rva, raw_size, 0x200, 0, 0, 0, 0,
                     0x40000040)
    return bytes(headers) + rsrc + b"\0" * (raw_size - len(rsrc))


write("pe_reader", "us-english.dll", pe([(0x409, version_block(1, 6, "040904B0", "Seed", "1.6.353.0"))]))
write("pe_reader", "three-languages.dll", pe([
    (0x401, version_block(4, 1, "040104B0", "Arabic", "4.1.0.0")),
    (0x407, version_block(4, 7, "040704E4", "German", "4.7.0.0")),
    (0x409, version_block(4, 9, "040904B0", "English", "4.9.0.0"))]))


# ---- ini_save: flags, the old file, two zero bytes, the edits -----------------

SMALL = (b"; settings\r\n[GENERAL]\r\nbEnableBody=1\r\nfBodyHeightOffset = 0.5\r\n\r\n"
         b"[FOV]\r\n; the view\r\nfFOVFirstPerson=90.000000\r\n[OTHER]\r\nkey\\=with=equals\r\n")
with open(os.path.join(HERE, "..", "dist", "LorvaneAE.ini"), "rb") as f:
    SHIPPED = f.read()
EDITS = bytes(range(1, 97))
write("ini_save", "merge-small", b"\x01" + SMALL + b"\0\0" + EDITS)
write("ini_save", "editor-shipped", b"\x03" + SHIPPED + b"\0\0" + EDITS)
write("ini_save", "editor-new-file", b"\x02" + b"\0\0" + EDITS)
write("ini_save", "new-file", b"\x00" + b"\0\0" + b"[A]b=c" + EDITS)


# ---- relocate: code bytes first, the choices (read from the end) last ---------

PROLOGUES = [
    bytes.fromhex("4053 4883EC20 488BD9 E8 10000000 4885C0"),   # push rbx; sub rsp; mov; call rel32; test
    bytes.fromhex("48895C2408 57 4883EC20 488B05 78563412"),     # mov [rsp+8],rbx; push rdi; sub; mov rax,[rip+x]
    bytes.fromhex("85C9 7405 E9 00010000 31C0 C3"),               # test; jz short; jmp rel32; xor; ret
    bytes.fromhex("0F1F440000 F30F1005 10000000 EBF0 90909090"),  # nop; movss xmm0,[rip+x]; jmp short back
    bytes.fromhex("C3CCCCCC"),                                      # ret at once
]
for i, code in enumerate(PROLOGUES):
    for j, tail in enumerate((b"\x00" * 16, b"\x01" * 16, b"\xff" * 16)):
        write("relocate", "prologue-%d-%d" % (i, j), code + tail)
