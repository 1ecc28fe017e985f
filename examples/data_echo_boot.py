# boot.py for data_echo.py: keeps the REPL console and adds the second USB
# serial channel, which the host sees as a second serial device.
import usb_cdc

usb_cdc.enable(console=True, data=True)
