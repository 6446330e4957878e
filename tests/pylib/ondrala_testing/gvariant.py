"""GVariant values as gdbus prints them, turned into Python values: tuples,
lists, dicts, strings, numbers, booleans. Type annotations (uint32, @as,
objectpath, ...) carry no value and are dropped; a variant is its content."""

import re

_TOKEN = re.compile(r"""\s*(?:
    (?P<str>'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")
  | (?P<num>-?0x[0-9a-fA-F]+|-?\d+(?:\.\d+)?(?:e-?\d+)?)
  | (?P<punct>[()\[\]{}<>,:])
  | (?P<word>@[a-z{}()]+|[a-z0-9_]+)
)""", re.X)


def _unescape(quoted):
    # gdbus escapes like C; the text between the quotes is UTF-8.
    return (bytes(quoted[1:-1], "utf-8").decode("unicode_escape").encode("latin-1")
            .decode("utf-8"))


def _tokens(text):
    tokens = []
    pos = 0
    text = text.strip()
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise ValueError("cannot parse GVariant text at: " + text[pos:pos + 40])
        pos = m.end()
        if m.group("str") is not None:
            tokens.append(("val", _unescape(m.group("str"))))
        elif m.group("num") is not None:
            n = m.group("num")
            integer = re.fullmatch(r"-?(0x[0-9a-fA-F]+|\d+)", n)
            tokens.append(("val", int(n, 0) if integer else float(n)))
        elif m.group("punct") is not None:
            tokens.append(("p", m.group("punct")))
        elif m.group("word") in ("true", "false"):
            tokens.append(("val", m.group("word") == "true"))
        elif m.group("word") == "nothing":
            tokens.append(("val", None))
    return tokens


def _value(tokens, i):
    kind, value = tokens[i]
    if kind == "val":
        return value, i + 1
    if value in "([":
        close = ")" if value == "(" else "]"
        out = []
        i += 1
        while tokens[i] != ("p", close):
            item, i = _value(tokens, i)
            out.append(item)
            if tokens[i] == ("p", ","):
                i += 1
        return (tuple(out) if close == ")" else out), i + 1
    if value == "{":
        out = {}
        i += 1
        while tokens[i] != ("p", "}"):
            key, i = _value(tokens, i)
            if tokens[i] != ("p", ":"):
                raise ValueError("a dictionary entry without ':'")
            out[key], i = _value(tokens, i + 1)
            if tokens[i] == ("p", ","):
                i += 1
        return out, i + 1
    if value == "<":
        item, i = _value(tokens, i + 1)
        return item, i + 1
    raise ValueError("unexpected %r in GVariant text" % (value,))


def parse(text):
    """The value gdbus printed, e.g. `(<'x'>,)` gives `('x',)`."""
    tokens = _tokens(text)
    if not tokens:
        raise ValueError("empty GVariant text")
    return _value(tokens, 0)[0]
