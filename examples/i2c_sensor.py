# Reads a temperature sensor on the board's I2C bus: register 0 holds the
# temperature as a 12-bit number of 1/16 degrees, most significant byte first.
import board
import time

SENSOR = 0x48

i2c = board.I2C()
while not i2c.try_lock():
    pass
try:
    print("devices:", [hex(a) for a in i2c.scan()])
    for _ in range(3):
        data = bytearray(2)
        i2c.writeto_then_readfrom(SENSOR, bytes([0x00]), data)
        raw = (data[0] << 8 | data[1]) >> 4
        if raw & 0x800:
            raw -= 0x1000
        print("temperature: %.4f C" % (raw / 16))
        time.sleep(0.2)
finally:
    i2c.unlock()
