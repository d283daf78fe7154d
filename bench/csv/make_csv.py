#!/usr/bin/env python3
"""Writes the load benchmark's CSV: 10M rows by default, 10 columns, about 1.1 GB (ints, floats, short and long texts,
dates, datetimes and some empty fields). Usage: make_csv.py OUT [ROWS]."""
import random
import sys

def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    rnd = random.Random(42)
    words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
             "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango"]
    codes = ["".join(rnd.choice("ABCDEFGHJKLMNPQRSTUVWXYZ") for _ in range(3)) + str(rnd.randrange(100, 999))
             for _ in range(5000)]
    longs = [" ".join(rnd.choice(words) for _ in range(rnd.randrange(3, 8))) for _ in range(20000)]
    quoted = ['"' + s.replace(" ", ", ", 1) + '"' for s in longs[:2000]]
    floats = [f"{rnd.uniform(-1000, 1000):.4f}" for _ in range(50000)]
    ratios = [f"{rnd.random():.6f}" for _ in range(50000)]
    days = [f"20{rnd.randrange(10, 30)}-{rnd.randrange(1, 13):02d}-{rnd.randrange(1, 29):02d}" for _ in range(5000)]
    stamps = [f"{d} {rnd.randrange(24):02d}:{rnd.randrange(60):02d}:{rnd.randrange(60):02d}" for d in days]
    qty = [str(rnd.randrange(0, 100000)) for _ in range(10000)] + [""] * 500
    with open(out, "w", newline="\n") as f:
        f.write("id,qty,price,ratio,code,word,comment,day,stamp,flag\n")
        block = []
        for i in range(rows):
            comment = rnd.choice(quoted) if i % 97 == 0 else rnd.choice(longs)
            block.append(f"{i},{rnd.choice(qty)},{rnd.choice(floats)},{rnd.choice(ratios)},{rnd.choice(codes)},"
                         f"{rnd.choice(words)},{comment},{rnd.choice(days)},{rnd.choice(stamps)},"
                         f"{'true' if i & 1 else 'false'}\n")
            if len(block) == 100_000:
                f.write("".join(block))
                block.clear()
        f.write("".join(block))

if __name__ == "__main__":
    main()
