#!/usr/bin/env python3
"""The packing tool's refusals, run as a maker runs it: what it takes as a module for each platform,
and which release numbers it takes after the ones it has logged.

Usage: pack_module_test.py TOOL STAND_IN_MODULE MINGW_GCC
The Windows modules are real DLLs and a program built here with MINGW_GCC; a refusal leaves no
archive and no new line in the release log.
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOL, STAND_IN, MINGW_GCC = sys.argv[1:4]
del sys.argv[1:4]

WGL = ("wglCreateContext", "wglDeleteContext", "wglMakeCurrent", "wglGetProcAddress", "wglGetCurrentContext",
       "wglGetCurrentDC", "wglChoosePixelFormat", "wglSetPixelFormat", "wglDescribePixelFormat", "wglSwapBuffers")


def exporting(names):
    return "".join("__declspec(dllexport) int %s(void) { return 0; }\n" % name for name in names)


class PackModuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.folder.name)
        cls.files = {"stand-in": pathlib.Path(STAND_IN)}

        def build(name, source, *flags):
            c = cls.dir / (name + ".c")
            c.write_text(source)
            out = cls.dir / name
            subprocess.run([MINGW_GCC, *flags, "-o", str(out), str(c)], check=True)
            cls.files[name] = out

        build("opengl32.dll", exporting(WGL + ("glGetString",)), "-shared")
        # Exports a context call or two, as any DLL with "wgl" in a name might, but not the set.
        build("partial.dll", exporting(("wglCreateContext", "wglMakeCurrent")), "-shared")
        build("program.exe", "int main(void) { return 0; }\n")
        dll = cls.files["opengl32.dll"].read_bytes()
        pe = int.from_bytes(dll[0x3C:0x40], "little")
        cls.files["i386.dll"] = cls.dir / "i386.dll"
        cls.files["i386.dll"].write_bytes(dll[:pe + 4] + (0x14C).to_bytes(2, "little") + dll[pe + 6:])
        # The headers whole, the sections that hold the export table cut off.
        cls.files["cut.dll"] = cls.dir / "cut.dll"
        cls.files["cut.dll"].write_bytes(dll[:1024])
        cls.files["hostname"] = cls.dir / "hostname"
        cls.files["hostname"].write_bytes(b"box\n")
        cls.key = cls.dir / "maker-key.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", str(cls.key)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def pack(self, module, *arguments, output=None):
        output = output or self.dir / "out.zip"
        if output.exists():
            output.unlink()
        result = subprocess.run([sys.executable, TOOL, str(module), "--output", str(output), *arguments],
                                capture_output=True, text=True)
        return result, output

    def test_platform(self):
        rows = [
            # name, module, arguments, refusal (None: packed)
            ("a DLL exporting the WGL entry points", "opengl32.dll", [], None),
            ("a text file", "hostname", [], "is not a Windows DLL (no MZ header)"),
            ("the stand-in, not asked for", "stand-in", [], "goes in with --platform linux-stand-in"),
            ("the stand-in, asked for", "stand-in", ["--platform", "linux-stand-in"], None),
            ("a DLL given as the stand-in", "opengl32.dll", ["--platform", "linux-stand-in"], "is not an ELF shared object"),
            ("a text file given as the stand-in", "hostname", ["--platform", "linux-stand-in"], "is not an ELF shared object"),
            ("a DLL without the WGL set", "partial.dll", [], "does not export the WGL entry points wglDeleteContext, wglGetProcAddress"),
            ("a Windows program", "program.exe", [], "is a Windows program, not a DLL"),
            ("a 32-bit DLL", "i386.dll", [], "is built for machine 0x014c, not x86-64"),
            ("a DLL cut short", "cut.dll", [], "has damaged PE headers or export table"),
        ]
        for name, module, arguments, refusal in rows:
            with self.subTest(name):
                result, output = self.pack(self.files[module], *arguments)
                if refusal is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(output.is_file())
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(refusal, result.stderr)
                    self.assertFalse(output.exists())

    def test_release(self):
        rows = [
            # name, releases packed before, release, arguments, refusal (None: packed)
            ("the first release", [], 1, [], None),
            ("release 0 first", [], 0, [], "start at --release 1"),
            ("an older release", [2], 1, [], "release 1 is not above release 2"),
            ("the same release again", [2], 2, [], "release 2 is not above release 2"),
            ("the next release", [2], 3, [], None),
            ("below the highest, above the last packed", [5, 7], 6, [], "release 6 is not above release 7"),
            ("a huge first release", [], 999999999999999999, [], "is more than 1000000 above 0"),
            ("a huge first release, meant", [], 999999999999999999, ["--allow-release-jump"], None),
            ("the largest step", [2], 1000002, [], None),
            ("one over the largest step", [2], 1000003, [], "more than 1000000 above release 2"),
            ("a huge jump, meant, still above", [3], 2, ["--allow-release-jump"], "release 2 is not above release 3"),
        ]
        for index, (name, before, release, arguments, refusal) in enumerate(rows):
            with self.subTest(name):
                log = self.dir / ("releases-%d.log" % index)
                signing = ["--sign-key", str(self.key), "--release-log", str(log)]
                for earlier in before:
                    packed, _ = self.pack(self.files["opengl32.dll"], *signing, "--release", str(earlier),
                                          "--allow-release-jump")
                    self.assertEqual(packed.returncode, 0, packed.stderr)
                logged = log.read_text() if log.exists() else ""
                result, output = self.pack(self.files["opengl32.dll"], *signing, "--release", str(release), *arguments)
                if refusal is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("signed as release %d" % release, result.stdout)
                    self.assertEqual(log.read_text().splitlines()[-1].split()[:2], ["release", str(release)])
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(refusal, result.stderr)
                    self.assertFalse(output.exists())
                    self.assertEqual(log.read_text() if log.exists() else "", logged)

    def test_default_release_log_beside_the_key(self):
        key = self.dir / "own-key.pem"
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", str(key)], check=True)
        first, _ = self.pack(self.files["opengl32.dll"], "--sign-key", str(key), "--release", "4")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertTrue((self.dir / "own-key.pem.releases").is_file())
        again, _ = self.pack(self.files["opengl32.dll"], "--sign-key", str(key), "--release", "4")
        self.assertIn("release 4 is not above release 4", again.stderr)

    def test_texts_for_the_maker(self):
        # The help's opening sentence whole; the printed setting names the build it belongs to.
        help_text = subprocess.run([sys.executable, TOOL, "--help"], capture_output=True, text=True, check=True).stdout
        opening = help_text.split("\n\n")[1]
        self.assertTrue(opening.rstrip().endswith("build trusts."), opening)
        self.assertIn("checks\nthe archive the way the library's intake will", opening)
        printed = subprocess.run([sys.executable, TOOL, "--public-key", str(self.key)], capture_output=True, text=True,
                                 check=True).stdout
        self.assertIn("configure the library package's build", printed)
        self.assertNotIn("host's build", printed)


if __name__ == "__main__":
    unittest.main(verbosity=2)
