"""GOST R 34.11-94 over GnuTLS's GOST 28147-89 cipher, for checking digest lines.

The hash steps are written out here; every block encryption is GnuTLS's (CFB with an all-zero
plain block yields the encryption of the IV). The matrix files use the CryptoPro-C box. With
the hash function's test box (a plain Python cipher) the steps can be checked against rhash.
"""
import ctypes

_g = ctypes.CDLL("libgnutls.so.30")

CPC_CFB = 27


class _Datum(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_uint)]


def _datum(buf, size):
    return _Datum(ctypes.cast(buf, ctypes.c_void_p), size)


def encrypt(cipher, key, block):
    if not isinstance(cipher, int):
        return encrypt_with_box(cipher, key, block)
    kb = ctypes.create_string_buffer(bytes(key), 32)
    ivb = ctypes.create_string_buffer(bytes(block), 8)
    h = ctypes.c_void_p()
    if _g.gnutls_cipher_init(ctypes.byref(h), cipher, ctypes.byref(_datum(kb, 32)),
                             ctypes.byref(_datum(ivb, 8))) != 0:
        raise RuntimeError("gnutls_cipher_init failed")
    out = ctypes.create_string_buffer(8)
    rc = _g.gnutls_cipher_encrypt(h, out, 8)
    _g.gnutls_cipher_deinit(h)
    if rc != 0:
        raise RuntimeError("gnutls_cipher_encrypt failed")
    return out.raw


# The hash function's own test parameter set, rows k8 .. k1, for checking the steps against rhash.
TEST_BOX = (
    (0x1, 0xF, 0xD, 0x0, 0x5, 0x7, 0xA, 0x4, 0x9, 0x2, 0x3, 0xE, 0x6, 0xB, 0x8, 0xC),
    (0xD, 0xB, 0x4, 0x1, 0x3, 0xF, 0x5, 0x9, 0x0, 0xA, 0xE, 0x7, 0x6, 0x8, 0x2, 0xC),
    (0x4, 0xB, 0xA, 0x0, 0x7, 0x2, 0x1, 0xD, 0x3, 0x6, 0x8, 0x5, 0x9, 0xC, 0xF, 0xE),
    (0x6, 0xC, 0x7, 0x1, 0x5, 0xF, 0xD, 0x8, 0x4, 0xA, 0x9, 0xE, 0x0, 0x3, 0xB, 0x2),
    (0x7, 0xD, 0xA, 0x1, 0x0, 0x8, 0x9, 0xF, 0xE, 0x4, 0x6, 0xC, 0xB, 0x2, 0x5, 0x3),
    (0x5, 0x8, 0x1, 0xD, 0xA, 0x3, 0x4, 0x2, 0xE, 0xF, 0xC, 0x7, 0x6, 0x0, 0x9, 0xB),
    (0xE, 0xB, 0x4, 0xC, 0x6, 0xD, 0xF, 0xA, 0x2, 0x3, 0x8, 0x1, 0x0, 0x7, 0x5, 0x9),
    (0x4, 0xA, 0x9, 0x2, 0xD, 0x8, 0x0, 0xE, 0x6, 0xB, 0x1, 0xC, 0x7, 0xF, 0x5, 0x3),
)


def encrypt_with_box(box, key, block):
    """GOST 28147-89 simple substitution with a given box (rows k8 .. k1)."""
    k = [int.from_bytes(key[4 * i:4 * i + 4], "little") for i in range(8)]
    n1 = int.from_bytes(block[0:4], "little")
    n2 = int.from_bytes(block[4:8], "little")
    order = k * 3 + k[::-1]
    for ki in order:
        x = (n1 + ki) & 0xFFFFFFFF
        y = 0
        for nib in range(8):
            y |= box[7 - nib][(x >> (4 * nib)) & 0xF] << (4 * nib)
        y = ((y << 11) | (y >> 21)) & 0xFFFFFFFF
        n1, n2 = n2 ^ y, n1
    return n2.to_bytes(4, "little") + n1.to_bytes(4, "little")


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def _key(w):
    # The P transformation: byte 8*i+j of W goes to byte i+4*j of the key.
    k = bytearray(32)
    for i in range(4):
        for j in range(8):
            k[i + 4 * j] = w[8 * i + j]
    return bytes(k)


def _a(y):
    return y[8:] + _xor(y[0:8], y[8:16])


def _psi(y):
    acc0 = y[0] ^ y[2] ^ y[4] ^ y[6] ^ y[24] ^ y[30]
    acc1 = y[1] ^ y[3] ^ y[5] ^ y[7] ^ y[25] ^ y[31]
    return y[2:] + bytes([acc0, acc1])


_C3_BYTES = (1, 3, 5, 7, 8, 10, 12, 14, 17, 18, 20, 23, 24, 28, 29, 31)


def _step(cipher, h, m):
    u, v = h, m
    keys = [_key(_xor(u, v))]
    for n in range(3):
        u = _a(u)
        if n == 1:
            u = bytes(b ^ 0xFF if i in _C3_BYTES else b for i, b in enumerate(u))
        v = _a(_a(v))
        keys.append(_key(_xor(u, v)))
    s = b"".join(encrypt(cipher, keys[i], h[8 * i:8 * i + 8]) for i in range(4))
    for _ in range(12):
        s = _psi(s)
    s = _psi(_xor(s, m))
    s = _xor(s, h)
    for _ in range(61):
        s = _psi(s)
    return s


def digest(message, cipher=CPC_CFB):
    h = bytes(32)
    total = 0
    for pos in range(0, len(message), 32):
        block = message[pos:pos + 32].ljust(32, b"\0")
        h = _step(cipher, h, block)
        total = (total + int.from_bytes(block, "little")) % (1 << 256)
    h = _step(cipher, h, (len(message) * 8).to_bytes(32, "little"))
    return _step(cipher, h, total.to_bytes(32, "little"))
