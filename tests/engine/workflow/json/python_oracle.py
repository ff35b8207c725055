# The oracle of the exact JSON tests: reads documents and texts (one a line, hex-encoded UTF-8), and writes
# what Python makes of them, one answer a line:
#   D <hex>  ->  <hex of repr(json.loads(text))> <bool(value) as 0 or 1>
#   S <hex>  ->  <hex of text.strip()>
# then, for every two consecutive documents a and b: <a == b as 0 or 1> <-1, 0 or 1 by < and >, or n when
# either is no int, float or bool>.
import json
import sys


def hexed(text):
    return text.encode("utf-8").hex()


def main(source, target):
    values = []
    out = []
    with open(source, encoding="ascii") as lines:
        for line in lines:
            kind, data = line.rstrip("\n").split(" ", 1)
            text = bytes.fromhex(data).decode("utf-8")
            if kind == "D":
                value = json.loads(text)
                values.append(value)
                out.append("%s %d" % (hexed(repr(value)), 1 if value else 0))
            else:
                out.append(hexed(text.strip()))
    numeric = (int, float)
    for a, b in zip(values, values[1:]):
        order = "n"
        if isinstance(a, numeric) and isinstance(b, numeric):
            order = str((a > b) - (a < b))
        out.append("%d %s" % (1 if a == b else 0, order))
    with open(target, "w", encoding="ascii") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
