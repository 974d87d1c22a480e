#!/usr/bin/python3
"""The installer's codes as tools/dist/msi.sh derives them, with wixl, msibuild and faketime
replaced by stand-ins that record what they are given: the product code is one for every
spelling of a version that Windows Installer reads as the same version, and another for each
other version; the package code changes with anything that makes the package (the script, the
WiX document, the payload, wixl's version) and only then; a version Windows Installer cannot
compare is refused."""
import os
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
# What msi.sh reads from the repository, for a copy of it that a case changes.
INPUTS = ['tools/dist/msi.sh', 'tools/dist/toddle.wxs', 'LICENSE', 'src/program/settings/ddr.h',
          'src/program/saver/pictures/toddle.ico']

STAND_INS = {
    # wixl --version says what the case says; a build records its arguments and writes the file.
    'wixl': '''#!/bin/sh
if [ "$1" = --version ]; then echo "$STAND_IN_WIXL_VERSION"; exit 0; fi
printf '%s\\n' "$@" >"$STAND_IN_RECORD/wixl"
while [ $# -gt 0 ]; do [ "$1" = -o ] && : >"$2"; shift; done
''',
    'msibuild': '''#!/bin/sh
printf '%s\\n' "$@" >"$STAND_IN_RECORD/msibuild"
''',
    'faketime': '''#!/bin/sh
shift 2
exec "$@"
''',
}


class MsiCodesTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix='toddle-msi-codes.')
        self.addCleanup(self.work.cleanup)
        self.tools = os.path.join(self.work.name, 'tools')
        os.mkdir(self.tools)
        for name, text in STAND_INS.items():
            path = os.path.join(self.tools, name)
            with open(path, 'w') as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.scr = self.file('toddle.scr', b'MZ a saver')
        self.runs = 0

    def file(self, name, data):
        path = os.path.join(self.work.name, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def tree(self, change=None):
        """A copy of what msi.sh reads, `change` (a path of INPUTS) with a line added."""
        root = tempfile.mkdtemp(dir=self.work.name)
        for path in INPUTS:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            shutil.copy(os.path.join(REPO, path), os.path.join(root, path))
        if change:
            with open(os.path.join(root, change), 'a') as f:
                f.write('\n<!-- changed -->\n' if change.endswith('.wxs') else '\n# changed\n')
        return root

    def run_msi(self, version, root=REPO, scr=None, wixl='wixl 0.101'):
        """The process's outcome, and the product and package codes the build was given."""
        self.runs += 1
        record = os.path.join(self.work.name, 'record%d' % self.runs)
        os.mkdir(record)
        env = dict(os.environ, PATH=self.tools + ':' + os.environ['PATH'], SOURCE_DATE_EPOCH='1700000000',
                   STAND_IN_RECORD=record, STAND_IN_WIXL_VERSION=wixl)
        done = subprocess.run(['bash', os.path.join(root, 'tools/dist/msi.sh'), version, scr or self.scr,
                               os.path.join(record, 'out.msi')], env=env, capture_output=True, text=True,
                              timeout=60)
        product = package = None
        if done.returncode == 0:
            with open(os.path.join(record, 'wixl')) as f:
                product = next(a for a in f.read().split('\n') if a.startswith('ProductCode=')).split('=', 1)[1]
            with open(os.path.join(record, 'msibuild')) as f:
                package = f.read().split('\n')[-2]
        return done, product, package

    def codes(self, *args, **kwargs):
        done, product, package = self.run_msi(*args, **kwargs)
        self.assertEqual(done.returncode, 0, done.stderr)
        return product, package

    def test_one_product_code_for_each_version_windows_installer_reads(self):
        # Each group: spellings of one version. Every group has a code of its own.
        groups = [['1.0', '1.00', '1.0.0', '01.00', '1.00.000'], ['1.1', '1.01', '1.1.0'], ['1.10'],
                  ['1.0.1', '1.00.01'], ['2.0'], ['255.255.65535']]
        seen = {}
        for group in groups:
            codes = {v: self.codes(v)[0] for v in group}
            with self.subTest(group=group):
                self.assertEqual(len(set(codes.values())), 1, codes)
            code = codes[group[0]]
            with self.subTest(group=group, other=seen.get(code)):
                self.assertNotIn(code, seen)
            seen[code] = group

    def test_versions_windows_installer_cannot_compare_are_refused(self):
        for version in ['1', '1.0.0.0', '256.0', '1.256', '1.0.65536', '1.x', '-1.0', '1.0 ', '']:
            with self.subTest(version=version):
                done, _, _ = self.run_msi(version)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn('is not a version', done.stderr)

    def test_package_code_follows_everything_that_makes_the_package(self):
        base = self.codes('1.00')
        self.assertEqual(self.codes('1.00'), base, 'the same inputs gave another package code')
        changes = {
            'the build script': lambda: self.codes('1.00', root=self.tree('tools/dist/msi.sh')),
            'the WiX document': lambda: self.codes('1.00', root=self.tree('tools/dist/toddle.wxs')),
            'the payload': lambda: self.codes('1.00', scr=self.file('other.scr', b'MZ another saver')),
            'the icon': lambda: self.codes('1.00', root=self.tree('src/program/saver/pictures/toddle.ico')),
            "wixl's version": lambda: self.codes('1.00', wixl='wixl 0.102'),
            'the spelling of the version': lambda: self.codes('1.0'),
        }
        for name, made in changes.items():
            with self.subTest(change=name):
                product, package = made()
                self.assertNotEqual(package, base[1])
                # The product stays the same one.
                self.assertEqual(product, base[0])
        # An unchanged copy of the repository's inputs gives the same codes.
        self.assertEqual(self.codes('1.00', root=self.tree()), base)


if __name__ == '__main__':
    unittest.main()
