# The oracle of the canonical text tests: reads documents (one a line, hex-encoded UTF-8) and writes, one a
# line, the hex of json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"), ensure_ascii=False).
import json
import sys


def main(source, target):
    if hasattr(sys, "set_int_max_str_digits"):
        sys.set_int_max_str_digits(0)
    out = []
    with open(source, encoding="ascii") as lines:
        for line in lines:
            value = json.loads(bytes.fromhex(line.strip()).decode("utf-8"))
            text = json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
            out.append(text.encode("utf-8").hex())
    with open(target, "w", encoding="ascii") as answers:
        answers.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
