# Generates the replay sample: TXF1 and HSI1 from 09:15 to 10:15, one tick every 2 seconds.
import math, random
random.seed(7)
rows = ["time,product,price,volume,bid,ask"]
tx, hs = 23000.0, 19800.0
for k in range(0, 3600, 2):
    h, m, s = 9 + (15*60 + k)//3600, ((15*60 + k)//60) % 60, k % 60
    t = f"{h:02d}:{m:02d}:{s:02d}"
    tx *= math.exp(random.gauss(0, 0.0004) - (0.00002 if k < 1800 else -0.00003))
    hs *= math.exp(random.gauss(0, 0.0005))
    p = round(tx); rows.append(f"{t},TXF1,{p},{random.randint(1,12)},{p-1},{p+1}")
    q = round(hs); rows.append(f"{t},HSI1,{q},{random.randint(1,6)}")
print("\n".join(rows))
