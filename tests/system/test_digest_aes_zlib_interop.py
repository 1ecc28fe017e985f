"""hashlib against Python's hashlib, aesio against Debian's pycryptodome and
the published AES vectors, zlib.decompress of what Python's zlib writes."""
import hashlib
import random
import zlib

from Cryptodome.Cipher import AES

from simrun import run_program


def test_digests_of_every_length_to_1000_and_a_few_megabytes(tmp_path):
    program = """import hashlib
data = bytes((i * 7 + 3) & 255 for i in range(1000))
for n in range(1001):
    print(hashlib.sha1(data[:n]).digest().hex(), hashlib.new("sha256", data[:n]).digest().hex())
# Three megabytes in uneven pieces, digested part way and at the end.
h1, h256 = hashlib.new("sha1"), hashlib.new("sha256")
chunk = bytearray(4093)
for i in range(770):
    chunk[i % 4093] = i & 255
    h1.update(chunk)
    h256.update(memoryview(chunk)[: 4093 - i % 7])
    if i == 300:
        print(h1.digest().hex(), h256.digest().hex())
print(h1.digest().hex(), h256.digest().hex())
"""
    lines = run_program(tmp_path, program)
    data = bytes((i * 7 + 3) & 255 for i in range(1000))
    for n in range(1001):
        assert lines[n] == hashlib.sha1(data[:n]).hexdigest() + " " + hashlib.sha256(data[:n]).hexdigest(), n
    h1, h256 = hashlib.sha1(), hashlib.sha256()
    chunk = bytearray(4093)
    total = 0
    for i in range(770):
        chunk[i % 4093] = i & 255
        h1.update(chunk)
        h256.update(chunk[: 4093 - i % 7])
        total += len(chunk)
        if i == 300:
            assert lines[1001] == h1.hexdigest() + " " + h256.hexdigest()
    assert total > 3_000_000
    assert lines[1002] == h1.hexdigest() + " " + h256.hexdigest()


MODES = {"ECB": 1, "CBC": 2, "CTR": 6}


def reference(mode, key, iv, data, decrypt):
    if mode == "ECB":
        c = AES.new(key, AES.MODE_ECB)
    elif mode == "CBC":
        c = AES.new(key, AES.MODE_CBC, iv=iv)
    else:
        c = AES.new(key, AES.MODE_CTR, nonce=b"", initial_value=iv)
    return c.decrypt(data) if decrypt else c.encrypt(data)


def test_aes_matches_pycryptodome(tmp_path):
    rng = random.Random(197)
    cases = []
    for i in range(240):
        mode = ("ECB", "CBC", "CTR")[i % 3]
        key = rng.randbytes(rng.choice([16, 24, 32]))
        iv = rng.randbytes(16) if i % 17 else b"\xff" * 15 + bytes([rng.randrange(256)])
        n = 16 if mode == "ECB" else 16 * rng.randint(0, 8) if mode == "CBC" else rng.randint(0, 200)
        cases.append((mode, key, iv, rng.randbytes(n), bool(i & 4)))
    program = "import aesio\ncases = %r\n" % [(MODES[m], k.hex(), iv.hex(), d.hex(), dec) for m, k, iv, d, dec in cases]
    program += """for mode, key, iv, data, decrypt in cases:
    a = aesio.AES(bytes.fromhex(key), mode, bytes.fromhex(iv))
    src = bytes.fromhex(data)
    out = bytearray(len(src))
    (a.decrypt_into if decrypt else a.encrypt_into)(src, out)
    print(out.hex())
"""
    lines = run_program(tmp_path, program)
    assert len(lines) == len(cases)
    for (mode, key, iv, data, dec), line in zip(cases, lines):
        assert line == reference(mode, key, iv, data, dec).hex(), (mode, len(key), len(data), dec)


def test_aes_streams_split_across_calls(tmp_path):
    # CBC continues its chain across calls; CTR starts every call on a fresh
    # keystream block, so pieces that are multiples of 16 match one call.
    rng = random.Random(38)
    key, iv, data = rng.randbytes(32), rng.randbytes(16), rng.randbytes(160)
    program = """import aesio
key, iv, data = bytes.fromhex(%r), bytes.fromhex(%r), bytes.fromhex(%r)
for mode in (aesio.MODE_CBC, aesio.MODE_CTR):
    a = aesio.AES(key, mode, iv)
    out = b""
    for cut in ((0, 16), (16, 64), (64, 160)):
        piece = bytearray(cut[1] - cut[0])
        a.encrypt_into(data[cut[0]:cut[1]], piece)
        out += piece
    print(out.hex())
""" % (key.hex(), iv.hex(), data.hex())
    cbc, ctr = run_program(tmp_path, program)
    assert cbc == reference("CBC", key, iv, data, False).hex()
    assert ctr == reference("CTR", key, iv, data, False).hex()


# FIPS 197 appendix C, and SP 800-38A F.1 (ECB), F.2 (CBC), F.5 (CTR).
FIPS197 = [
    ("000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"),
    ("000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"),
    ("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"),
]
SP800_PLAIN = ("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
               "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710")
SP800 = [
    ("ECB", "2b7e151628aed2a6abf7158809cf4f3c", "",
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"),
    ("ECB", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "",
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"),
    ("ECB", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "",
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"),
    ("CBC", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"),
    ("CBC", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "000102030405060708090a0b0c0d0e0f",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"),
    ("CBC", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "000102030405060708090a0b0c0d0e0f",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"),
    ("CTR", "2b7e151628aed2a6abf7158809cf4f3c", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"),
    ("CTR", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
     "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"),
    ("CTR", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"),
]


def test_aes_published_vectors(tmp_path):
    program = """import aesio
for key, want in %r:
    out = bytearray(16)
    a = aesio.AES(bytes.fromhex(key))
    a.encrypt_into(bytes.fromhex("00112233445566778899aabbccddeeff"), out)
    back = bytearray(16)
    a.decrypt_into(out, back)
    print(out.hex(), back.hex())
plain = bytes.fromhex(%r)
for mode, key, iv, want in %r:
    iv = bytes.fromhex(iv) if iv else None
    m = getattr(aesio, "MODE_" + mode)
    out = bytearray(64)
    if mode == "ECB":
        a = aesio.AES(bytes.fromhex(key), m)
        for i in range(0, 64, 16):
            a.encrypt_into(plain[i:i + 16], memoryview(out)[i:i + 16])
    else:
        aesio.AES(bytes.fromhex(key), m, iv).encrypt_into(plain, out)
    back = bytearray(64)
    d = aesio.AES(bytes.fromhex(key), m, iv)
    for i in range(0, 64, 16):
        d.decrypt_into(out[i:i + 16], memoryview(back)[i:i + 16])
    print(out.hex(), back.hex())
""" % (FIPS197, SP800_PLAIN, SP800)
    lines = run_program(tmp_path, program)
    for (key, want), line in zip(FIPS197, lines):
        assert line == want + " 00112233445566778899aabbccddeeff"
    for (mode, key, iv, want), line in zip(SP800, lines[3:]):
        assert line == want + " " + SP800_PLAIN, (mode, len(key))
    assert len(lines) == len(FIPS197) + len(SP800)


def test_decompress_what_python_compresses(tmp_path):
    rng = random.Random(1950)
    words = [rng.randbytes(rng.randint(1, 8)) for _ in range(40)]
    data = b"".join(rng.choice(words) for _ in range(700)) + bytes(600) + rng.randbytes(300)
    streams = []
    for level in range(10):
        for wbits in (15, 31, -15, 9, 25, -9):
            c = zlib.compressobj(level, zlib.DEFLATED, wbits)
            streams.append((wbits, (c.compress(data) + c.flush()).hex()))
    lines = []
    for i in range(0, len(streams), 3):  # a few streams per run: the source text fits the heap
        program = """import zlib
for wbits, h in %r:
    print(zlib.decompress(bytes.fromhex(h), wbits).hex())
""" % streams[i:i + 3]
        lines += run_program(tmp_path, program)
    assert len(lines) == len(streams)
    for (wbits, _), line in zip(streams, lines):
        assert line == data.hex(), wbits
