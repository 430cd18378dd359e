#!/usr/bin/env python3
"""pack.py - turns the linked page into the site a phone downloads (build/web/game/site).

- Content goes in packages: "core" (menus, templates, sounds, textures, fonts: what the first
  frame and the menu need), "models" (the models templates spawn in any level), one package a
  level (its scene, navigation mesh and plan) and one a model or texture for the rest
  ("model-NAME", "texture-NAME": the furniture, the house's wallpapers and floors); a level's
  packages, and the pieces it draws, are fetched only when it is chosen.
- Fonts are cut down to the characters the game's texts use (all ten languages), with
  fontTools' pyftsubset when it is installed.
- Every file but the page and the service worker has a name with its content hash, so a cache
  never serves a stale one; the service worker gets the list to keep for offline starts.
- Every file is stored gzip- and brotli-compressed beside itself (name.gz, name.br), served as
  such by serve.py and the browser test.

A package is a little-endian u32 header length, a JSON header ({"files": [[path, offset, size]]})
and the files' bytes one after another.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# Characters always kept in the fonts besides the texts' own: printable ASCII and the
# punctuation a translator may add later.
ALWAYS = ''.join(chr(c) for c in range(0x20, 0x7f)) + '…–—‘’‚“”„«»•·°±×÷€£¥©®™№¡¿  ​'


def log(text):
    print('[pack] ' + text, flush=True)


def short_hash(data):
    return hashlib.sha256(data).hexdigest()[:10]


def versioned(name, data):
    stem, ext = os.path.splitext(name)
    return f'{stem}.{short_hash(data)}{ext}'


def walk(root):
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            yield os.path.join(folder, f)


def texts_of(value, out):
    """Every string inside a JSON value."""
    if isinstance(value, str):
        out.append(value)
    elif isinstance(value, list):
        for v in value:
            texts_of(v, out)
    elif isinstance(value, dict):
        for k, v in value.items():
            out.append(k)
            texts_of(v, out)


def used_characters(json_files):
    chars = set(ALWAYS)
    for path in json_files:
        try:
            with open(path, encoding='utf-8') as f:
                doc = json.load(f)
        except (OSError, ValueError) as e:
            log(f'{path}: not read for the font characters ({e})')
            continue
        strings = []
        texts_of(doc, strings)
        for s in strings:
            chars.update(s)
    return ''.join(sorted(c for c in chars if c >= ' '))


def subset_font(path, characters, work):
    """The font cut to the characters, or its own bytes when pyftsubset is not here."""
    tool = shutil.which('pyftsubset')
    with open(path, 'rb') as f:
        whole = f.read()
    if not tool:
        log(f'pyftsubset not found (Debian package fonttools): {os.path.basename(path)} packed whole')
        return whole
    text_file = os.path.join(work, 'chars.txt')
    with open(text_file, 'w', encoding='utf-8') as f:
        f.write(characters)
    out = os.path.join(work, os.path.basename(path))
    # stb_truetype reads glyph outlines and metrics only: hinting and layout tables can go.
    cmd = [tool, path, f'--text-file={text_file}', f'--output-file={out}', '--no-hinting',
           '--layout-features=', '--name-IDs=*', '--notdef-outline', '--drop-tables+=GSUB,GPOS,GDEF,kern']
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        log(f'{path}: pyftsubset failed, packed whole:\n{r.stderr.strip()}')
        return whole
    with open(out, 'rb') as f:
        cut = f.read()
    log(f'{os.path.basename(path)}: {len(whole)} -> {len(cut)} bytes ({len(characters)} characters)')
    return cut


def write_package(files):
    """files: list of (fs path, bytes)."""
    header, offset = [], 0
    for path, data in files:
        header.append([path, offset, len(data)])
        offset += len(data)
    head = json.dumps({'files': header}, separators=(',', ':')).encode()
    return struct.pack('<I', len(head)) + head + b''.join(d for _, d in files)


def compress_beside(path):
    with open(path, 'rb') as f:
        data = f.read()
    with open(path + '.gz', 'wb') as f:
        f.write(gzip.compress(data, 9, mtime=0))
    sizes = {'raw': len(data), 'gzip': os.path.getsize(path + '.gz')}
    if shutil.which('brotli'):
        subprocess.run(['brotli', '-f', '-q', '11', '-o', path + '.br', path], check=True)
        sizes['brotli'] = os.path.getsize(path + '.br')
    return sizes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--app', required=True, help='folder of the linked page (grinhouse.html, .js, .wasm)')
    ap.add_argument('--content', required=True, help='the content folder (as the game sees it)')
    ap.add_argument('--built', required=True, help='the built content folder (levels, navigation meshes)')
    ap.add_argument('--level-files', required=True, help='folder of the level builder\'s cache file lists')
    ap.add_argument('--page', required=True, help='web/ (service worker, manifest, icon)')
    ap.add_argument('--out', required=True)
    a = ap.parse_args()

    content, built = os.path.abspath(a.content), os.path.abspath(a.built)
    with open(os.path.join(content, 'scenes', 'build.json'), encoding='utf-8') as f:
        scene_names = [s['name'] for s in json.load(f)['scenes']]
    levels = [n for n in scene_names if n.isdigit()]

    # --- which file goes where ---
    level_of = {}  # fs path -> level name
    for n in levels:
        level_of[os.path.join(built, 'scenes', 'levels', n + '.json')] = n
        level_of[os.path.join(built, 'plans', n + '.png')] = n
        listing = os.path.join(a.level_files, n + '.txt')
        if os.path.exists(listing):
            with open(listing, encoding='utf-8') as f:
                for line in f:
                    if line.strip():
                        level_of[os.path.abspath(line.strip())] = n
        else:
            log(f'{listing} missing: level {n}\'s navigation mesh goes with the core')

    # --- which models and textures a scene draws: every "models/..." and "textures/..." string
    # in its JSON ---
    def model_refs(path):
        with open(path, encoding='utf-8') as f:
            return set(re.findall(r'"((?:models|textures)/[^"]+)"', f.read()))
    level_scene = {n: os.path.join(built, 'scenes', 'levels', n + '.json') for n in levels}
    common_pieces = set()  # templates, menus and other scenes: every level may spawn these
    for path in list(walk(content)) + list(walk(os.path.join(built, 'scenes'))):
        rel = os.path.relpath(path, content)
        if path.endswith('.json') and not rel.startswith('levels' + os.sep) and path not in level_scene.values():
            common_pieces |= model_refs(path)
    level_pieces = {n: model_refs(p) - common_pieces for n, p in level_scene.items() if os.path.exists(p)}
    # The rest is one small package a model or texture, so a level fetches exactly what it draws
    # and a piece shared by several levels is fetched (and kept by the service worker) once.
    def home(ref):
        kind = 'model-' if ref.startswith('models/') else 'texture-'
        return kind + os.path.splitext(os.path.basename(ref))[0]
    piece_home = {m: home(m) for ms in level_pieces.values() for m in ms}

    json_texts = [p for p in walk(content) if p.endswith('.json')]
    json_texts += [p for p in walk(os.path.join(built, 'scenes')) if p.endswith('.json')]
    characters = used_characters(json_texts)

    packages = {'core': []}
    with tempfile.TemporaryDirectory() as work:
        for root in (content, built):
            for path in walk(root):
                rel = os.path.relpath(path, root)
                if root == content and rel.startswith('levels' + os.sep):
                    continue  # level sources: the level builder's input, not the game's
                if path.endswith(('.tmp', '.gz', '.br')):
                    continue
                if path.lower().endswith(('.ttf', '.otf')):
                    data = subset_font(path, characters, work)
                else:
                    with open(path, 'rb') as f:
                        data = f.read()
                name = level_of.get(os.path.abspath(path))
                if name:
                    pkg = 'level-' + name
                elif root == content and rel.startswith('models' + os.sep):
                    # Only levels draw models: they come with the level chosen.
                    ref = rel.replace(os.sep, '/')
                    if ref in common_pieces:
                        pkg = 'models'
                    elif ref in piece_home:
                        pkg = piece_home[ref]
                    else:
                        log(f'{ref}: drawn by no scene, left out of the site')
                        continue
                elif root == content and rel.replace(os.sep, '/') in piece_home:
                    pkg = piece_home[rel.replace(os.sep, '/')]  # a texture only levels draw
                else:
                    pkg = 'core'
                packages.setdefault(pkg, []).append((path, data))

    # --- the site ---
    if os.path.isdir(a.out):
        shutil.rmtree(a.out)
    os.makedirs(os.path.join(a.out, 'data'))
    site = {'packages': {}, 'scenes': {}}
    report = {}

    def put(name, data):
        path = os.path.join(a.out, name)
        with open(path, 'wb') as f:
            f.write(data)
        report[name] = compress_beside(path)
        return name

    for pkg, files in sorted(packages.items()):
        data = write_package(files)
        url = put('data/' + versioned(pkg + '.pack', data), data)
        site['packages'][pkg] = {'url': url, 'size': len(data)}
        if pkg.startswith('level-'):
            n = pkg[len('level-'):]
            homes = sorted({piece_home[m] for m in level_pieces.get(n, ())})
            site['scenes'][n] = [pkg] + (['models'] if 'models' in packages else []) + homes
    with open(os.path.join(a.app, 'grinhouse.wasm'), 'rb') as f:
        wasm = f.read()
    site['wasm'] = {'url': put(versioned('grinhouse.wasm', wasm), wasm), 'size': len(wasm)}
    with open(os.path.join(a.app, 'grinhouse.js'), 'rb') as f:
        js = f.read()
    site['js'] = {'url': put(versioned('grinhouse.js', js), js), 'size': len(js)}
    for extra in ('icon.svg', 'manifest.webmanifest'):
        with open(os.path.join(a.page, extra), 'rb') as f:
            put(extra, f.read())

    with open(os.path.join(a.app, 'grinhouse.html'), encoding='utf-8') as f:
        html = f.read()
    tag = re.search(r'<script[^>]*src="grinhouse\.js"[^>]*></script>', html)
    if not tag:
        sys.exit('pack: grinhouse.html has no script tag for grinhouse.js')
    html = html[:tag.start()] + '<script>ghStart(' + json.dumps(site, separators=(',', ':')) + ');</script>' + html[tag.end():]
    put('grinhouse.html', html.encode())

    # The service worker keeps every file of this build; its own name never changes.
    keep = ['grinhouse.html', 'manifest.webmanifest', 'icon.svg', site['js']['url'], site['wasm']['url']]
    keep += [p['url'] for p in site['packages'].values()]
    with open(os.path.join(a.page, 'sw.js'), encoding='utf-8') as f:
        sw = f.read()
    version = short_hash(json.dumps(keep).encode())
    sw = sw.replace("'@VERSION@'", json.dumps(version)).replace("['@FILES@']", json.dumps(keep))
    put('sw.js', sw.encode())

    with open(os.path.join(a.out, 'sizes.json'), 'w', encoding='utf-8') as f:
        json.dump({'files': report, 'site': site}, f, indent=1)
    first = ['grinhouse.html', site['js']['url'], site['wasm']['url'], site['packages']['core']['url']]
    raw = sum(report[n]['raw'] for n in first)
    gz = sum(report[n]['gzip'] for n in first)
    br = sum(report[n].get('brotli', report[n]['gzip']) for n in first)
    log(f'first download: {raw / 1e6:.2f} MB raw, {gz / 1e6:.2f} MB gzip, {br / 1e6:.2f} MB brotli; '
        f'{len(levels)} level packages')
    for n in levels:
        names = [site['packages'][k]['url'] for k in site['scenes'].get(n, [])]
        br = sum(report[u].get('brotli', report[u]['gzip']) for u in names)
        log(f'level {n}: {len(names)} packages, {br / 1e6:.2f} MB brotli on its first tap')


if __name__ == '__main__':
    main()
