#!/usr/bin/env python3
"""Fills the TranslateTextScript of every Text whose English text is in the string tables.

    tools/translate/translate.py FILE.json [FILE.json ...] [--check] [--list-missing]

FILE is a scene (content/scenes/*.json) or a template (content/templates/*.json). For each object
whose Text component's "text" is an English source text of content/strings/translations.json
(or a level title, task, closing line or hint of content/strings/levels.json), the object's
TranslateTextScript gets languageText0..9 from the table; an object without one gets one.
Everything else in the file is left as it is. Running it twice changes nothing the second time.

--check         change no file; exit 1 when some file is not up to date (for checks in CI)
--list-missing  name the texts that have letters but no entry in the tables
Texts set through a template instance's "set" overrides cannot gain a component and are
reported; give such a text its own entry in the template instead.
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))
LANGUAGE_COUNT = 10
FIELDS = ["languageText%d" % i for i in range(LANGUAGE_COUNT)]


class Failure(Exception):
    pass


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise Failure("%s: cannot be read: %s" % (path, e.strerror))
    try:
        return json.loads(text)
    except json.JSONDecodeError:
        pass
    # Scene files may carry // and /* */ comments; strip them outside strings and try again.
    stripped = re.sub(r'("(?:\\.|[^"\\])*")|//[^\n]*|/\*.*?\*/', lambda m: m.group(1) or "", text, flags=re.S)
    try:
        return json.loads(stripped)
    except json.JSONDecodeError as e:
        raise Failure("%s:%d:%d: not valid JSON: %s" % (path, e.lineno, e.colno, e.msg))


def read_tables(translations_path, levels_path):
    table = {}

    def add(row, where):
        if not isinstance(row, list) or len(row) != LANGUAGE_COUNT or not all(isinstance(s, str) for s in row):
            raise Failure("%s: %s: expected a list of %d texts" % (where[0], where[1], LANGUAGE_COUNT))
        if row[0] in table and table[row[0]] != row:
            raise Failure('%s: %s: "%s" is already in the tables with other translations' % (where[0], where[1], row[0]))
        table[row[0]] = row

    t = load_json(translations_path)
    texts = t.get("texts") if isinstance(t, dict) else None
    if not isinstance(texts, dict):
        raise Failure('%s: expected an object with "texts"' % translations_path)
    for english, row in texts.items():
        add(row, (translations_path, 'texts."%s"' % english))
        if row[0] != english:
            raise Failure('%s: texts."%s": the first text must be the English key' % (translations_path, english))
    if levels_path:
        lv = load_json(levels_path)
        levels = lv.get("levels") if isinstance(lv, dict) else None
        if not isinstance(levels, dict):
            raise Failure('%s: expected an object with "levels"' % levels_path)
        for number, level in levels.items():
            if not isinstance(level, dict):
                raise Failure("%s: levels.%s: expected an object" % (levels_path, number))
            for key in ("title", "task", "closing"):
                if key in level:
                    add(level[key], (levels_path, "levels.%s.%s" % (number, key)))
            for i, hint in enumerate(level.get("hints", [])):
                add(hint, (levels_path, "levels.%s.hints[%d]" % (number, i)))
    return table


class Report:
    def __init__(self, path):
        self.path = path
        self.changed = 0
        self.added = 0
        self.missing = []
        self.overrides = []


def translate_node(node, path, table, report):
    if not isinstance(node, dict):
        return
    name = node.get("name", "Object")
    here = path + "/" + name if path else name
    components = node.get("components")
    if isinstance(components, list):
        text = next((c for c in components if isinstance(c, dict) and c.get("type") == "Text"), None)
        english = text.get("text") if text else None
        if isinstance(english, str) and english in table:
            row = table[english]
            script = next((c for c in components if isinstance(c, dict) and c.get("type") == "TranslateTextScript"), None)
            if script is None:
                script = {"type": "TranslateTextScript"}
                components.append(script)
                report.added += 1
            for field, value in zip(FIELDS, row):
                if script.get(field) != value:
                    script[field] = value
                    report.changed += 1
        elif isinstance(english, str) and re.search(r"[^\W\d_]{2,}", english):
            report.missing.append((here, english))
    for key, value in (node.get("set") or {}).items():
        if key.endswith(":Text.text") and isinstance(value, str) and value in table:
            report.overrides.append((here + " " + key, value))
    for child in node.get("children") or []:
        translate_node(child, here, table, report)


def file_indent(path):
    """The indent step of a file, so that a rewrite keeps its look (two spaces by default)."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            stripped = line.lstrip(" ")
            if stripped and stripped != line and not stripped.startswith("\n"):
                return len(line) - len(stripped)
    return 2


def dump(value, step, level=0):
    """JSON with objects one key a line and lists of plain values on one line, as our files are."""
    pad, inner = " " * (step * level), " " * (step * (level + 1))
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = ['%s%s: %s' % (inner, json.dumps(k, ensure_ascii=False), dump(v, step, level + 1)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if not value:
            return "[]"
        if not any(isinstance(v, (dict, list)) for v in value):
            return "[" + ", ".join(json.dumps(v, ensure_ascii=False) for v in value) + "]"
        return "[\n" + ",\n".join(inner + dump(v, step, level + 1) for v in value) + "\n" + pad + "]"
    return json.dumps(value, ensure_ascii=False)


def translate_file(path, table, check):
    data = load_json(path)
    report = Report(path)
    if not isinstance(data, dict):
        raise Failure("%s: expected a scene or template object" % path)
    roots = []
    if "objects" in data:
        roots += [("", n) for n in data["objects"]]
    elif "root" in data:
        roots.append(("", data["root"]))
    else:
        roots.append(("", data))
    for name, tmpl in (data.get("templates") or {}).items():
        roots.append(("templates." + name, tmpl))
    for prefix, node in roots:
        translate_node(node, prefix, table, report)
    if (report.changed or report.added) and not check:
        step = file_indent(path)
        with open(path, "w", encoding="utf-8") as f:
            f.write(dump(data, step) + "\n")
    return report


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("files", nargs="+")
    ap.add_argument("--table", default=os.path.join(CONTENT, "strings", "translations.json"))
    ap.add_argument("--levels", default=os.path.join(CONTENT, "strings", "levels.json"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--list-missing", action="store_true")
    args = ap.parse_args(argv)
    try:
        table = read_tables(args.table, args.levels if os.path.exists(args.levels) else None)
        stale = False
        for path in args.files:
            r = translate_file(path, table, args.check)
            verb = "would change" if args.check else "changed"
            if r.changed or r.added:
                stale = True
                print("%s: %s %d texts (%d translation components added)" % (path, verb, r.changed, r.added))
            else:
                print("%s: up to date" % path)
            for where, text in r.overrides:
                print("%s: %s: text set by an override, not translated: %r" % (path, where, text))
            if args.list_missing:
                for where, text in r.missing:
                    print("%s: %s: no translation for %r" % (path, where, text))
        return 1 if args.check and stale else 0
    except Failure as e:
        print("translate: " + str(e), file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
