# nvm: microcontroller.nvm as a fixed-length byte array, and its errors.
import array
import microcontroller
import nvm

n = microcontroller.nvm
print(type(n), type(n) is nvm.ByteArray, len(n), bool(n))
print(n[0], n[4095], n[-1])
n[0:4] = b"\x01\x02\x03\x04"
print(n[0:4], n[0], n[3])
n[4094:4096] = bytearray([7, 8])
print(n[4093:], n[-2])
n[100] = 255
n[101] = 0
print(n[99:102])
n[5:8] = array.array("B", [9, 9, 9])
n[8:10] = memoryview(b"ab")
print(n[4:11])
print(n[2:2], n[10:5], n[4090:5000])

def err(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

def store(i, v):
    n[i] = v

def delete(i):
    del n[i]

err(lambda: store(0, 256))
err(lambda: store(0, -1))
err(lambda: store(slice(0, 2), b"x"))
err(lambda: n[0:4:2])
err(lambda: store(slice(0, 4, 2), b"xy"))
err(lambda: store(slice(0, 2), [1, 2]))
err(lambda: store(slice(0, 2), array.array("H", [1])))
err(lambda: store(slice(0, 2), "ab"))
err(lambda: n[4096])
err(lambda: n[-4097])
err(lambda: n["a"])
err(lambda: delete(0))
err(lambda: nvm.ByteArray())
print(n[0:4])
