"""The program's password lines computed here from the generator's formula,
independently of the program: what every whole-program check of a batch
compares against."""


def letters(seed, count, skip=0):
    """The program's letter sequence from a generator state, computed here."""
    out = []
    while len(out) < skip + count:
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        code = (seed * 91) >> 32
        if 65 <= code <= 90 and code not in (73, 79):
            out.append(chr(code))
    return "".join(out[skip:])


def password_lines(all_letters, n_pswd, n_chr):
    return ["%d,  %s, " % (i, all_letters[i * n_chr:(i + 1) * n_chr]) for i in range(n_pswd)]
