#!/usr/bin/env python3
# Writes the hand-made seeds of the peak report fuzz target in its input layout:
# flags (1: two channels, 2: tagged baseline, 4: tagged offset, 8 and 16 together: long table),
# the row count (3 bytes for a long table, else 1), start x and width (3 bytes each, reduced
# into the table), baseline, threshold, offset, then tagged values that repeat to fill the table.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peaks")
os.makedirs(here, exist_ok=True)


def b(n, v):
    return v.to_bytes(n, "big")


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


# One channel, baseline 100, threshold 10: two peaks split at a valley (values 100, 120, 150,
# 130, 140, 100, 100; tag 0 is the baseline, tag 1 the baseline plus the next byte).
write("worked_example.bin",
      bytes([0]) + b(1, 7) + b(3, 0) + b(3, 7) + b(2, 100) + bytes([0, 10]) + bytes([0])
      + bytes([0, 1, 20, 1, 50, 1, 30, 1, 40, 0, 0]))
# Two channels with a tagged baseline and offset, NaN, infinities, the largest floats, raw bits
# and a threshold of INT_MIN.
write("specials.bin",
      bytes([7]) + b(1, 40) + b(3, 3) + b(3, 30) + bytes([7]) + b(2, 1600) + bytes([0x81])
      + bytes([5, 5])
      + bytes([0, 1, 9, 2, 3, 0x83, 4, 0, 1, 200, 0x84, 0, 6]) + struct.pack(">f", -3.5)
      + bytes([0, 7, 1, 2]))
# A long one-channel table alternating between the baseline and 10 Hz above it: one peak per
# two rows over the whole selection, as long as the target makes a table.
write("long_periodic.bin",
      bytes([8 | 16]) + b(3, 1 << 11) + b(3, 0) + b(3, 1 << 11) + b(2, 100) + bytes([0, 0])
      + bytes([0]) + bytes([0, 1, 10]))
